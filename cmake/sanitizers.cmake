# QV_SANITIZE=address,undefined or thread instruments everything built here, tests included.
if(QV_SANITIZE)
  set(qv_san_flags -fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${qv_san_flags})
  add_link_options(${qv_san_flags})
endif()
