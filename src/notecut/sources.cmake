list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformNoteTrackingFilter.cpp ${AREA_DIR}/TformNoteTrackingFilter.h)
