list(APPEND CORE_SOURCES
  ${AREA_DIR}/UpdateTexts.h
  ${AREA_DIR}/VersionNumber.cpp ${AREA_DIR}/VersionNumber.h
  ${AREA_DIR}/UpdateServer.cpp ${AREA_DIR}/UpdateServer.h
  ${AREA_DIR}/WebClient.cpp ${AREA_DIR}/WebClient.h
  ${AREA_DIR}/VersionCheck.cpp ${AREA_DIR}/VersionCheck.h
  ${AREA_DIR}/UpdaterLauncher.cpp ${AREA_DIR}/UpdaterLauncher.h
  ${AREA_DIR}/SoftwareUpdates.cpp ${AREA_DIR}/SoftwareUpdates.h)
