# The debug console's pedal tools, without the console window.
list(APPEND CORE_SOURCES
  ${AREA_DIR}/EepromTools.cpp ${AREA_DIR}/EepromTools.h
  ${AREA_DIR}/PeakingCalculator.cpp ${AREA_DIR}/PeakingCalculator.h)
