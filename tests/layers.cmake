# The layers as the build enforces them: each probe includes one header of another
# layer with the include roots of the layer it stands in for. A layer may use the
# ones it links (common <- labels, preview <- app), never the others.
set(layer_probes)
function(vennamor_layer_probe name library header expect)
  set(target vennamor_layer_probe_${name})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL layers/probe.cpp)
  target_link_libraries(${target} PRIVATE ${library})
  target_compile_definitions(${target} PRIVATE VENNAMOR_PROBE_HEADER="${header}")
  if(expect STREQUAL "ok")
    set(layer_probes ${layer_probes} ${target}=ok PARENT_SCOPE)
  else()
    set(layer_probes ${layer_probes} ${target}=refused:${header} PARENT_SCOPE)
  endif()
endfunction()

vennamor_layer_probe(labels_common vennamor_labels common/Routine.h ok)
vennamor_layer_probe(preview_common vennamor_preview common/PictureBox.h ok)
vennamor_layer_probe(app_labels vennamor_app labels/LabelSheet.h ok)
vennamor_layer_probe(app_preview vennamor_app preview/PreviewWindow.h ok)
vennamor_layer_probe(labels_preview vennamor_labels preview/PreviewWindow.h refused)
vennamor_layer_probe(labels_app vennamor_labels app/MainWindow.h refused)
vennamor_layer_probe(preview_labels vennamor_preview labels/LabelSheet.h refused)
vennamor_layer_probe(preview_app vennamor_preview app/MainWindow.h refused)
vennamor_layer_probe(common_labels vennamor_common labels/WordApplication.h refused)
vennamor_layer_probe(common_preview vennamor_common preview/PreviewWindow.h refused)
# The POSIX helpers that the office module links see nothing else of common/.
vennamor_layer_probe(posix_own vennamor_posix common/posix/FileKind.h ok)
vennamor_layer_probe(posix_common vennamor_posix common/Routine.h refused)

add_test(NAME test_layers
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_layers.sh ${CMAKE_BINARY_DIR} ${layer_probes})
# The probes are built in the build tree, which one build at a time may use.
set_tests_properties(test_layers PROPERTIES TIMEOUT 300 RESOURCE_LOCK build_tree)
