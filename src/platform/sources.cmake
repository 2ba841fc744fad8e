list(APPEND CORE_SOURCES
  ${AREA_DIR}/Dialogs.h
  ${AREA_DIR}/LoggingDialogs.cpp ${AREA_DIR}/LoggingDialogs.h
  ${AREA_DIR}/ScriptedDialogs.cpp ${AREA_DIR}/ScriptedDialogs.h
  ${AREA_DIR}/Wait.cpp ${AREA_DIR}/Wait.h
  ${AREA_DIR}/SafeSave.cpp ${AREA_DIR}/SafeSave.h
  ${AREA_DIR}/Shell.cpp ${AREA_DIR}/Shell.h)
