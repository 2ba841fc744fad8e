list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformNewVersionMsg.cpp ${AREA_DIR}/TformNewVersionMsg.h
  ${AREA_DIR}/UpdateMenu.cpp ${AREA_DIR}/UpdateMenu.h)
