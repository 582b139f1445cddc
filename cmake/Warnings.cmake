# Warnings are errors in the project's own code; JUCE's headers are included as system headers.
function(vl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()
