# Which subsystems a build holds. VELMORA_ONLY names the ones a developer wants; each of them brings what its
# libraries link (engine and widgets), and each of those again what it needs. Keep a row in step when a subsystem's
# CMakeLists links another subsystem.
set(VELMORA_NEEDS_model "")
set(VELMORA_NEEDS_alignment model)
set(VELMORA_NEEDS_copper model alignment)
set(VELMORA_NEEDS_electrical model copper)
set(VELMORA_NEEDS_outline model alignment)
set(VELMORA_NEEDS_vias model alignment copper outline)
set(VELMORA_NEEDS_manufacturing model alignment copper electrical vias outline)
set(VELMORA_NEEDS_silkscreen model alignment manufacturing)
set(VELMORA_NEEDS_library model help)
set(VELMORA_NEEDS_help model)
set(VELMORA_NEEDS_editing model copper electrical vias manufacturing help)
set(VELMORA_NEEDS_canvas model alignment copper editing vias images library help)
set(VELMORA_NEEDS_images model alignment manufacturing help)
set(VELMORA_NEEDS_boardview model alignment copper electrical manufacturing canvas library help)
set(VELMORA_NEEDS_app ${VELMORA_SUBSYSTEMS})
set(VELMORA_NEEDS_preflight "")

# Widget libraries that use a subsystem above their own are built only where that one is: the alignment widgets
# where images is, the VIA widgets where editing is, the outline widgets where images is, the copper,
# manufacturing and silkscreen widgets where the subsystems they name are.

# What the tests (tests/<subsystem>) and the benchmarks (bench/<subsystem>) link beyond their own subsystem: they are
# built only where all of it is built, and bring nothing in themselves.
set(VELMORA_TEST_NEEDS_alignment images)
set(VELMORA_TEST_NEEDS_boardview app)
set(VELMORA_TEST_NEEDS_canvas app images)
set(VELMORA_TEST_NEEDS_copper app canvas)
set(VELMORA_TEST_NEEDS_library canvas)
set(VELMORA_TEST_NEEDS_manufacturing editing help)
set(VELMORA_TEST_NEEDS_outline images)
set(VELMORA_TEST_NEEDS_silkscreen help)
set(VELMORA_TEST_NEEDS_vias editing)
set(VELMORA_BENCH_NEEDS_alignment app)
set(VELMORA_BENCH_NEEDS_canvas app copper images)
set(VELMORA_BENCH_NEEDS_electrical app)
set(VELMORA_BENCH_NEEDS_outline images)
set(VELMORA_BENCH_NEEDS_vias canvas editing)

# velmora_resolve_subsystems(<out>): every subsystem of VELMORA_ONLY and all it needs (every one when it is empty).
function(velmora_resolve_subsystems out)
  if(VELMORA_ONLY STREQUAL "")
    set(${out} ${VELMORA_SUBSYSTEMS} preflight PARENT_SCOPE)
    return()
  endif()
  set(pending ${VELMORA_ONLY})
  set(resolved "")
  while(pending)
    list(POP_FRONT pending name)
    if(name IN_LIST resolved)
      continue()
    endif()
    if(NOT DEFINED VELMORA_NEEDS_${name})
      message(FATAL_ERROR "VELMORA_ONLY names '${name}', which is no subsystem.")
    endif()
    list(APPEND resolved ${name})
    list(APPEND pending ${VELMORA_NEEDS_${name}})
  endwhile()
  set(${out} ${resolved} PARENT_SCOPE)
endfunction()

# velmora_extras_wanted(<TEST|BENCH> <subsystem> <out>): whether the tests or benchmarks of a built subsystem can be
# built, i.e. everything they link is built too.
function(velmora_extras_wanted kind name out)
  set(wanted FALSE)
  if(name IN_LIST VELMORA_BUILT_SUBSYSTEMS)
    set(wanted TRUE)
    foreach(need IN LISTS VELMORA_${kind}_NEEDS_${name})
      if(NOT need IN_LIST VELMORA_BUILT_SUBSYSTEMS)
        set(wanted FALSE)
      endif()
    endforeach()
  endif()
  set(${out} ${wanted} PARENT_SCOPE)
endfunction()
