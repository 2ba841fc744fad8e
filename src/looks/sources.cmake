list(APPEND GUI_SOURCES
  ${AREA_DIR}/WindowStyles.cpp ${AREA_DIR}/WindowStyles.h
  ${AREA_DIR}/LookMenu.cpp ${AREA_DIR}/LookMenu.h
  ${AREA_DIR}/RotaryDial.cpp ${AREA_DIR}/RotaryDial.h
  ${AREA_DIR}/ToggleSwitch.cpp ${AREA_DIR}/ToggleSwitch.h)
