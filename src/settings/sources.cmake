list(APPEND CORE_SOURCES
  ${AREA_DIR}/SettingsCommands.cpp ${AREA_DIR}/SettingsCommands.h
  ${AREA_DIR}/TuningData.cpp ${AREA_DIR}/TuningData.h)
