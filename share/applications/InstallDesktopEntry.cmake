# Runs at install time, when the prefix is known: writes the desktop entry naming the
# installed program by its absolute path (a PATH lookup could start another program) and
# installs it. Set by the caller: template, staging, bindir, datadir.
if(IS_ABSOLUTE "${bindir}")
  set(program "${bindir}/Tessamir")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${bindir}/Tessamir")
endif()
# TryExec is a plain string value; Exec quotes a path holding reserved characters and
# escapes inside the quotes, then the value's own backslashes are escaped once more.
string(REPLACE "\\" "\\\\" TESSAMIR_TRY_EXEC "${program}")
set(exec "${program}")
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" TESSAMIR_EXEC "${exec}")
configure_file("${template}" "${staging}/com.halverin.Tessamir.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${datadir}/applications" TYPE FILE
  FILES "${staging}/com.halverin.Tessamir.desktop")
