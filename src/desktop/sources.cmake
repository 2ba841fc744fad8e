# The platform's window side: message boxes, window placement, the desktop shell.
list(APPEND GUI_SOURCES
  ${AREA_DIR}/WidgetDialogs.cpp ${AREA_DIR}/WidgetDialogs.h
  ${AREA_DIR}/WindowPlacement.cpp ${AREA_DIR}/WindowPlacement.h
  ${AREA_DIR}/DesktopShell.cpp ${AREA_DIR}/DesktopShell.h)
