# Installs the build into a fresh prefix and runs the installed programs through their links in
# bin/: the help of vestra-export, then the sample environment and an export of its corporation,
# which read AppInfo.ini installed beside the programs.
# Arguments: -DBUILD_DIR=<build tree> -DPREFIX=<a folder of its own, removed first and at the end>
# condition: the arguments of if() as a list
function(check condition message)
  if(NOT (${condition}))
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  INPUT_FILE /dev/null)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
check("rc;EQUAL;0" "cmake --install failed: ${err}")

file(GLOB programs RELATIVE ${BUILD_DIR}/bin ${BUILD_DIR}/bin/vestra-*)
check(programs "no program in ${BUILD_DIR}/bin")
foreach(p ${programs})
  check("IS_SYMLINK;${PREFIX}/bin/${p}" "${p} is not linked from bin/")
  check("EXISTS;${PREFIX}/lib/vestra-link/${p}" "${p} is not installed")
endforeach()
foreach(f lib/vestra-link/AppInfo.ini share/doc/vestra-link/README.md)
  check("EXISTS;${PREFIX}/${f}" "${f} is not installed")
endforeach()

run(${PREFIX}/bin/vestra-export --help)
check("rc;EQUAL;0" "installed vestra-export --help exited ${rc}: ${err}")
check("out;MATCHES;^usage: vestra-export " "installed vestra-export --help printed: ${out}")

set(root ${PREFIX}/sample-root)
run(${PREFIX}/bin/vestra-sample --root ${root})
check("rc;EQUAL;0" "installed vestra-sample exited ${rc}: ${err}")
set(xml ${PREFIX}/out.xml)
run(${CMAKE_COMMAND} -E env VESTRA_ROOT=${root} VESTRA_PASSWORD=sample
    ${PREFIX}/bin/vestra-export --operator 10
    --data ${root}/var/lib/halvoret/tolvanezaimu/data/0001 --out ${xml})
check("rc;EQUAL;0" "installed vestra-export exited ${rc}: ${err}")
check("EXISTS;${xml}" "installed vestra-export wrote no file")

file(REMOVE_RECURSE ${PREFIX})
