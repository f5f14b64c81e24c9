@ECHO OFF
REM Checks the installed Veldrak files of language NL.
REM CALC-CRC file CRC-16 CRC-32: KEM keeps these lines sorted.
CD \VELDRAK\LHA
CALC-CRC ..\VELDRAK.EXE                            5246  174F0692
CALC-CRC ..\VELDRAK.HLP                            29C1  80DA6FA6
CALC-CRC ..\NL\README.TXT                          7083  823AD3C6
CALC-CRC ..\NL\DATA\VELDRAK.DBF                    E1D1  4A353CBC
CALC-CRC ..\NL\PRINTER\STANDARD.PRN                D551  8454AA96
CALC-CRC ..\NL\WEBSITE\INDEX.PR2                   A2B0  47913574
IF ERRORLEVEL 1 GOTO DAMAGED
ECHO All files are intact.
GOTO END
:DAMAGED
ECHO A file is damaged: install it again.
:END
