@ECHO OFF
REM Checks the installed Veldrak files of language D.
REM CALC-CRC file CRC-16 CRC-32: KEM keeps these lines sorted.
CD \VELDRAK\LHA
CALC-CRC ..\VELDRAK.EXE                            5246  174F0692
CALC-CRC ..\VELDRAK.HLP                            29C1  80DA6FA6
CALC-CRC ..\D\README.TXT                           4305  D88251E1
CALC-CRC ..\D\DATA\VELDRAK.DBF                     93FC  33F208B3
CALC-CRC ..\D\PRINTER\STANDARD.PRN                 6883  4BFE3EBE
CALC-CRC ..\D\WEBSITE\INDEX.PR2                    A2B0  47913574
IF ERRORLEVEL 1 GOTO DAMAGED
ECHO All files are intact.
GOTO END
:DAMAGED
ECHO A file is damaged: install it again.
:END
