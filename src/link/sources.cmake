list(APPEND CORE_SOURCES
  ${AREA_DIR}/FtdiBridge.h
  ${AREA_DIR}/CompositeBridge.cpp ${AREA_DIR}/CompositeBridge.h
  ${AREA_DIR}/UsbTransport.cpp ${AREA_DIR}/UsbTransport.h
  ${AREA_DIR}/MessageExchange.cpp ${AREA_DIR}/MessageExchange.h
  ${AREA_DIR}/TimeLimits.h)
list(APPEND CORE_SOURCES
  ${AREA_DIR}/bridges/SerialPortBridge.cpp ${AREA_DIR}/bridges/SerialPortBridge.h)
list(APPEND CORE_SOURCES ${AREA_DIR}/DeviceLink.cpp ${AREA_DIR}/DeviceLink.h)
list(APPEND CORE_SOURCES ${AREA_DIR}/StatusRequest.cpp ${AREA_DIR}/StatusRequest.h)
