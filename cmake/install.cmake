# What `cmake --install` lays down, in two parts as Debian splits them: the
# utility and its man page (component utility, package brevane), and the
# layer as static libraries with its public headers, a CMake package and a
# pkg-config file (component dev, package libbrevane-dev); and the .debs
# that CPack makes of them.
include(CMakePackageConfigHelpers)

set(OS_LIBRARIES osplatform)
foreach(layer IN LISTS OS_LAYERS)
  list(APPEND OS_LIBRARIES os${layer})
endforeach()

# Man page and changelog go in compressed, as Debian has them; -n keeps the
# archive free of a time stamp, so a rebuild gives the same bytes.
set(compressed ${PROJECT_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${compressed})
foreach(pair "docs/brevane.1;brevane.1.gz" "cmake/debian/changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${source}
    OUTPUT_FILE ${compressed}/${target} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS brevane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT utility)
install(FILES ${compressed}/brevane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT utility)
install(TARGETS ${OS_LIBRARIES} EXPORT brevaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# Every package carries the licence and the changelog under its own name.
foreach(pair "utility;brevane" "dev;libbrevane-dev")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${compressed}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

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
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brevane/${folder}
    COMPONENT dev)
endforeach()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/brevane)
install(EXPORT brevaneTargets NAMESPACE brevane:: DESTINATION ${config_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/brevaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/brevaneConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/brevaneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/brevaneConfig.cmake ${PROJECT_BINARY_DIR}/brevaneConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT dev)

# pkg-config: the archives from the top layer down, then what the seam needs.
# No -std: the public headers compile as C++14 and later (the package test
# builds its consumer as C++17); only the libraries are C++20 inside.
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
install(FILES ${PROJECT_BINARY_DIR}/brevane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# `cpack` makes the two .debs. dpkg-shlibdeps finds what the utility needs
# (libacl1 among them); the -dev package names the -dev packages of every
# library on its link line, so that a consumer's link finds them.
# The maintainer is a role address under example.org: the project has no
# mailing address of its own, and lintian takes that domain.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevane)
set(CPACK_PACKAGE_VENDOR "the brevane developers")
set(CPACK_PACKAGE_CONTACT "the brevane developers <packaging@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL utility dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_UTILITY_PACKAGE_NAME brevane)
set(CPACK_DEBIAN_UTILITY_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_UTILITY_DESCRIPTION
"lays down the shared directory tree of the document-scanner family
brevane is run once by an installer of the document-scanner family to lay
down the machine-wide directory tree that every program of the family
shares: a folder named by the brand under the common application-data
folder (/var/lib), with a common folder inside, open to every account.
.
Any account may create, change and delete files in that tree, including
the files of another account; keep nothing private or trusted there.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libbrevane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libacl1-dev, nettle-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION
"OS services layer of the document-scanner family (development files)
The layer is the family's common runtime: start-up and shut-down, the
configuration store, directory layout, the diagnostic log, a tracked
allocator, file services, strings and code pages, sync objects, threads,
processes, timers, resources and XML.
.
This package holds the layer as static libraries with its C++20 headers,
a CMake package (find_package(brevane) gives brevane::osservices) and a
pkg-config file (brevane).")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
