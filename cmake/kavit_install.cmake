# Installing the library: `cmake --install BUILD --prefix P` puts the API header under
# P/include/kavit/, one archive P/lib/libkavit.a and the CMake package kavit (P/lib/cmake/kavit/),
# so that a program finds it with find_package(kavit) and links the target kavit::kavit.
#
# Inside the build the layers stay three archives, each linked only downwards; a user gets the
# same objects, compiled once, as one archive: one file to link with or without CMake, and no
# names of our layers in anyone else's build. The program `kavit` already has the target's name,
# so the target is kavit_library, its archive libkavit.a and its exported name kavit::kavit.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(kavit_library STATIC $<TARGET_OBJECTS:kavit_api> $<TARGET_OBJECTS:kavit_formats>
                                 $<TARGET_OBJECTS:kavit_core>)
set_target_properties(kavit_library PROPERTIES OUTPUT_NAME kavit EXPORT_NAME kavit
                                               LINKER_LANGUAGE CXX)
# The API header includes nothing but the standard library, and needs C++20 (std::span).
target_include_directories(kavit_library INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                   $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(kavit_library INTERFACE cxx_std_20)
# What the readers of the XML and zipped formats link: pugixml and zlib, by their packages, which
# the package's config file finds again.
target_link_libraries(kavit_library INTERFACE pugixml::pugixml ZLIB::ZLIB)

install(TARGETS kavit_library EXPORT kavit_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kavit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(KAVIT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kavit)
install(EXPORT kavit_targets NAMESPACE kavit:: FILE kavit-targets.cmake
        DESTINATION ${KAVIT_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kavit_config.cmake.in
    ${PROJECT_BINARY_DIR}/kavit-config.cmake INSTALL_DESTINATION ${KAVIT_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kavit-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kavit-config.cmake
              ${PROJECT_BINARY_DIR}/kavit-config-version.cmake DESTINATION ${KAVIT_PACKAGE_DIR})
