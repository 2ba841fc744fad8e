list(APPEND CORE_SOURCES ${AREA_DIR}/NoteCutFilter.cpp ${AREA_DIR}/NoteCutFilter.h)
list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformNoteTrackingFilter.cpp ${AREA_DIR}/TformNoteTrackingFilter.h)
