# The libraries, the public headers, a CMake package, a pkg-config file and the examples. The tree may be moved
# as a whole.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

get_property(libraries GLOBAL PROPERTY QVL_LIBRARIES)
set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(qvl_headers PROPERTIES EXPORT_NAME headers)

# The sibling modules are loaded by name and never linked, so the package does not offer them as targets.
set(linkable qvl qvlcal qvlio)
list(REMOVE_ITEM libraries ${linkable})
# A program links qvl::qvlcal alone and gets QbufImport and QbufExport with it, as `pkg-config qvlcal` gives
# -lqvlio. In the build tree qvlio links qvlcal, so the reverse link belongs to the installed package only.
target_link_libraries(qvlcal INTERFACE $<INSTALL_INTERFACE:qvl::qvlio>)
install(TARGETS qvl_headers ${linkable} EXPORT qvlcal INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${libraries})
install(DIRECTORY include/qvl TYPE INCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qvlcal)
install(EXPORT qvlcal NAMESPACE qvl:: FILE qvlcalConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(qvlcalConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvlcalConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH include_from_lib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/qvlcal.pc.in qvlcal.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvlcal.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The examples that the documents point to, with their CMake project, which builds them against this tree. The
# sample picture's renderer needs the tests' synthetic camera, which is not installed.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qvlcal/examples PATTERN render_sample.cpp EXCLUDE)
