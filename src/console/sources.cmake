list(APPEND GUI_SOURCES
  ${AREA_DIR}/ConsoleTexts.h
  ${AREA_DIR}/TformPrint.cpp ${AREA_DIR}/TformPrint.h)
