list(APPEND GUI_SOURCES
  ${AREA_DIR}/FxWindowTexts.h
  ${AREA_DIR}/FxWindowForm.cpp ${AREA_DIR}/FxWindowForm.h
  ${AREA_DIR}/TformFXsettings.cpp ${AREA_DIR}/TformFXsettings.h)
