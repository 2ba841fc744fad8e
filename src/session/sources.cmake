list(APPEND CORE_SOURCES
  ${AREA_DIR}/StatusBlock.cpp ${AREA_DIR}/StatusBlock.h
  ${AREA_DIR}/Sound.cpp ${AREA_DIR}/Sound.h)
list(APPEND CORE_SOURCES ${AREA_DIR}/PedalSession.cpp ${AREA_DIR}/PedalSession.h)
list(APPEND CORE_SOURCES ${AREA_DIR}/PedalBackup.cpp ${AREA_DIR}/PedalBackup.h)
list(APPEND CORE_SOURCES
  ${AREA_DIR}/LinkSession.cpp ${AREA_DIR}/LinkSession.h
  ${AREA_DIR}/VersionGate.cpp ${AREA_DIR}/VersionGate.h)
