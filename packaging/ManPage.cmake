# Writes a manual page from a program's --help text, so that both say the same, with
# the FILES and ENVIRONMENT sections all three programs share.
#   cmake -DPROGRAM=path -DNAME=zul -DSECTION=1 -DSUMMARY="..." -DVERSION=0.1 -DOUT=zul.1 -P ManPage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE rc)
if(help STREQUAL "")
  set(help "${help_err}")
endif()
if(help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help printed nothing (status ${rc})")
endif()
string(TOUPPER "${NAME}" upper)
# roff: a backslash is written \e; a line starting with . or ' is protected by \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
set(files
  ".SH FILES\n"
  ".TP\n.I PROGRAM FOLDER\n"
  "The folder of the working folders (CONFIG, ALAFILES, AUDFILES, CALIBRARHIV, MOMDATA, HOURDATA,\n"
  "DAYDATA, REPORT, INI): \\fB--home\\fR of zulqrt, else \\fBZUL_HOME\\fR, else the executable's folder\n"
  "when it is writable, else \\fI$XDG_DATA_HOME/zul-qrt510\\fR (\\fI~/.local/share/zul-qrt510\\fR).\n"
  ".TP\n.I INI/zul.ini\n"
  "Link settings, and the port map in its section [PORT_MAP] (COM<n>=DEVICE).\n"
  ".TP\n.I INI/ethr_abonents.ini, INI/fon_abonents.ini\n"
  "The subscriber lists of the Ethernet and telephone links (\\fBzul collect --subscribers\\fR).\n"
  ".TP\n.I archive-store.sqlite\n"
  "The default archive store, in the program folder (\\fBzul collect\\fR, \\fBzul store\\fR without \\fB--store\\fR).\n"
  ".TP\n.I /usr/share/zul-qrt510\n"
  "The report templates (day_report_title.xlsx, mon_report_title.xlsx).\n"
  ".TP\n.I /var/lib/zul-qrt510\n"
  "The program folder of the machine's nightly collection (zul-collect.service); its settings in\n"
  "\\fI/etc/default/zul-collect\\fR.\n")
set(environment
  ".SH ENVIRONMENT\n"
  ".TP\n.B ZUL_HOME\nThe program folder (see FILES).\n"
  ".TP\n.B XDG_DATA_HOME\nWhere the program folder is made when the executable's folder is not writable.\n"
  ".TP\n.B PGPASSFILE\nThe password file of a PostgreSQL store (the format of \\fI~/.pgpass\\fR), as libpq reads it.\n"
  ".TP\n.B XDG_RUNTIME_DIR\nQt's runtime folder; when it is not set (cron, su, a service) a private folder is used.\n"
  ".TP\n.B QT_QPA_PLATFORM\nQt's window system (\\fBoffscreen\\fR: no display needed).\n")
string(CONCAT files ${files})
string(CONCAT environment ${environment})
file(WRITE "${OUT}" ".TH ${upper} ${SECTION} \"\" \"zul-qrt510 ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
  ".SH DESCRIPTION\n.nf\n${help}\n.fi\n"
  "${environment}${files}"
  ".SH SEE ALSO\n"
  ".BR zulqrt (1),\n.BR zul (1),\n.BR qrtsim (1)\n")
