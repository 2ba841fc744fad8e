# The editor's program-wide objects and its settings files; no window code.
list(APPEND CORE_SOURCES
  ${AREA_DIR}/EditorContext.h ${AREA_DIR}/EditorState.h
  ${AREA_DIR}/SettingsFiles.cpp ${AREA_DIR}/SettingsFiles.h)
