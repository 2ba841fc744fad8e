list(APPEND GUI_SOURCES
  ${AREA_DIR}/FxWindowTexts.h
  ${AREA_DIR}/TformFXsettings.cpp ${AREA_DIR}/TformFXsettings.h)
