list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformFirmwareUpgrade.cpp ${AREA_DIR}/TformFirmwareUpgrade.h)
