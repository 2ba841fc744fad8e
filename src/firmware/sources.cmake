list(APPEND CORE_SOURCES
  ${AREA_DIR}/FirmwareTexts.h
  ${AREA_DIR}/FirmwareImage.cpp ${AREA_DIR}/FirmwareImage.h
  ${AREA_DIR}/BootloaderClient.cpp ${AREA_DIR}/BootloaderClient.h
  ${AREA_DIR}/FirmwareUpgrade.cpp ${AREA_DIR}/FirmwareUpgrade.h)
# The carried firmware images, written by tools/make_firmware_images.py; compiled in as
# ":/firmware/FIRMWARE_5" to ":/firmware/FIRMWARE_12".
foreach(version 5 6 7 8 9 10 11 12)
  list(APPEND CORE_RESOURCES ${CMAKE_SOURCE_DIR}/resources/firmware/FIRMWARE_${version})
endforeach()
