list(APPEND CORE_SOURCES
  ${AREA_DIR}/FxWindowTexts.h
  ${AREA_DIR}/FxMessages.cpp ${AREA_DIR}/FxMessages.h)
list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformFXsettings.cpp ${AREA_DIR}/TformFXsettings.h)
