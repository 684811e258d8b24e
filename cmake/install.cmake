# What `cmake --install` lays down: the utility and its man page, the layer
# as static libraries with its public headers, a CMake package and a
# pkg-config file; and the .deb that CPack makes of it.
include(CMakePackageConfigHelpers)

set(OS_LIBRARIES osplatform)
foreach(layer IN LISTS OS_LAYERS)
  list(APPEND OS_LIBRARIES os${layer})
endforeach()

install(TARGETS brevane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/brevane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS ${OS_LIBRARIES} EXPORT brevaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Public headers, under include/brevane so that "os/..." names clash with
# nobody else's: the services' own (never an *_impl.h), the shared types,
# and whatever of the seam they include, followed to the end so that the
# installed set always compiles on its own.
set(todo)
file(GLOB shared RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/os/include/*.h)
list(APPEND todo ${shared})
foreach(layer IN LISTS OS_LAYERS)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/os/${layer}/*.h)
  list(FILTER headers EXCLUDE REGEX "_impl\\.h$")
  list(APPEND todo ${headers})
endforeach()
set(public_headers)
while(todo)
  list(POP_FRONT todo header)
  if(header IN_LIST public_headers)
    continue()
  endif()
  list(APPEND public_headers ${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"os/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND todo ${included})
  endforeach()
endwhile()
foreach(header IN LISTS public_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brevane/${folder})
endforeach()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/brevane)
install(EXPORT brevaneTargets NAMESPACE brevane:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/brevaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/brevaneConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/brevaneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/brevaneConfig.cmake ${PROJECT_BINARY_DIR}/brevaneConfigVersion.cmake
  DESTINATION ${config_dir})

# pkg-config: the archives from the top layer down, then what the seam needs.
# The prefix is found from the file's own place, so the package relocates.
set(PC_LIBS "")
set(reversed ${OS_LIBRARIES})
list(REVERSE reversed)
foreach(lib IN LISTS reversed)
  string(APPEND PC_LIBS " -l${lib}")
endforeach()
if(WIN32)
  string(APPEND PC_LIBS " -lshell32 -ladvapi32 -lole32 -lversion")
else()
  if(ACL_LIBRARY)
    string(APPEND PC_LIBS " -lacl")
  endif()
  string(APPEND PC_LIBS " -pthread")
endif()
# The pass-phrase cipher's Linux body.
if(NOT WIN32)
  string(APPEND PC_LIBS " -lnettle")
endif()
file(RELATIVE_PATH PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" PC_UP "${PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/brevane.pc.in ${PROJECT_BINARY_DIR}/brevane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brevane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# `cpack` makes the .deb; dpkg-shlibdeps finds what the binary needs
# (libacl1 among them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevane)
set(CPACK_PACKAGE_VENDOR "brevane developers")
set(CPACK_PACKAGE_CONTACT "brevane developers <brevane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lays down the shared directory tree of the product family")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
