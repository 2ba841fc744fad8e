list(APPEND CORE_SOURCES
  ${AREA_DIR}/ConsoleLog.h
  ${AREA_DIR}/EepromTools.cpp ${AREA_DIR}/EepromTools.h
  ${AREA_DIR}/PeakingCalculator.cpp ${AREA_DIR}/PeakingCalculator.h)
list(APPEND GUI_SOURCES
  ${AREA_DIR}/ConsoleTexts.h
  ${AREA_DIR}/TformPrint.cpp ${AREA_DIR}/TformPrint.h)
