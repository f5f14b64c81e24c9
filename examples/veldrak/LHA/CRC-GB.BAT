@ECHO OFF
REM Checks the installed Veldrak files of language GB.
REM CALC-CRC file CRC-16 CRC-32: KEM keeps these lines sorted.
CD \VELDRAK\LHA
CALC-CRC ..\VELDRAK.EXE                            5246  174F0692
CALC-CRC ..\VELDRAK.HLP                            29C1  80DA6FA6
CALC-CRC ..\GB\README.TXT                          4925  BB795680
CALC-CRC ..\GB\DATA\VELDRAK.DBF                    F629  F40ECB67
CALC-CRC ..\GB\PRINTER\STANDARD.PRN                9F1C  5F969677
CALC-CRC ..\GB\WEBSITE\INDEX.PR2                   A2B0  47913574
IF ERRORLEVEL 1 GOTO DAMAGED
ECHO All files are intact.
GOTO END
:DAMAGED
ECHO A file is damaged: install it again.
:END
