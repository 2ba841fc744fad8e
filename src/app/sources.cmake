list(APPEND GUI_SOURCES
  ${AREA_DIR}/TformMain.cpp ${AREA_DIR}/TformMain.h ${AREA_DIR}/TformMainLayout.cpp
  ${AREA_DIR}/PedalSettingsMenu.cpp ${AREA_DIR}/PedalSettingsMenu.h
  ${AREA_DIR}/FirmwareUpgradeMenu.cpp ${AREA_DIR}/FirmwareUpgradeMenu.h
  ${AREA_DIR}/PedalBackupMenu.cpp ${AREA_DIR}/PedalBackupMenu.h
  ${AREA_DIR}/AlgorithmUploadControls.cpp ${AREA_DIR}/AlgorithmUploadControls.h
  ${AREA_DIR}/EditorApp.cpp ${AREA_DIR}/EditorApp.h
  ${AREA_DIR}/CommandLine.cpp ${AREA_DIR}/CommandLine.h)
