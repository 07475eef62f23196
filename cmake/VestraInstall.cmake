# Installation and the Debian package.
#
# Every program reads AppInfo.ini beside its own executable (links resolved), so the programs and
# that file live together in a folder of their own and bin/ holds links to them. Every executable
# named vestra-* of the program folders is installed: a new program needs no install rule.
include(GNUInstallDirs)
set(VESTRA_PROGRAM_DIR lib/vestra-link)
set(VESTRA_PROGRAM_FOLDERS src/main sample bench)

function(vestra_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${VESTRA_PROGRAM_DIR})
  file(RELATIVE_PATH _target /${CMAKE_INSTALL_BINDIR} /${VESTRA_PROGRAM_DIR}/${target})
  set(_link ${CMAKE_BINARY_DIR}/install-links/${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${_target} ${_link} SYMBOLIC)
  install(FILES ${_link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

foreach(_folder ${VESTRA_PROGRAM_FOLDERS})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${_folder}/CMakeLists.txt)
    continue()
  endif()
  get_property(_targets DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE" AND _target MATCHES "^vestra-")
      vestra_install_program(${_target})
    endif()
  endforeach()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/src/appinfo/AppInfo.ini DESTINATION ${VESTRA_PROGRAM_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package, made by `cpack --config build/CPackConfig.cmake` (see the README).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestra-link)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Depreciation schedules of an accounting data set as an intermediate file for tax returns")
set(CPACK_PACKAGE_CONTACT "vestra-link maintainers <vestra-link@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps adds what the programs link (client library, libxml2, Qt Core); named here is
# what they open at run time (the embedded engine, Qt's window-system plugins, a font with the
# Japanese characters of the windows) and Qt Widgets, which the windowed programs need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, libqt6widgets6, qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk")
# Qt's own dialogs (the file dialog) in Japanese; without it they speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
