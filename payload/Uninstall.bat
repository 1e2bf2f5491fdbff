@echo off
net session >nul 2>&1
if %errorLevel% neq 0 (
    echo Set UAC = CreateObject^("Shell.Application"^) > "%temp%\getadmin.vbs"
    echo UAC.ShellExecute "%~s0", "", "", "runas", 1 >> "%temp%\getadmin.vbs"
    "%temp%\getadmin.vbs"
    del "%temp%\getadmin.vbs"
    exit /b
)
reg delete "HKCR\.mma" /f
reg delete "HKCR\MmaFile" /f
reg delete "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qirn" /f
echo On Error Resume Next : Set w = CreateObject("WScript.Shell") : Set f = CreateObject("Scripting.FileSystemObject") : For Each d In Array("Desktop", "AllUsersPrograms") : f.DeleteFile w.SpecialFolders(d) + "\Qirn.lnk", True : Next > "%temp%\qirn-unlink.vbs" & cscript //nologo "%temp%\qirn-unlink.vbs" & del "%temp%\qirn-unlink.vbs"
cd /d "%~sdp0"
cd ..
powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand QQBkAGQALQBUAHkAcABlACAALQBOAGEAbQBlAHMAcABhAGMAZQAgAFEAaQByAG4AIAAtAE4AYQBtAGUAIABTAGgAZQBsAGwAIAAtAE0AZQBtAGIAZQByAEQAZQBmAGkAbgBpAHQAaQBvAG4AIAAnAFsARABsAGwASQBtAHAAbwByAHQAKAAiAHMAaABlAGwAbAAzADIALgBkAGwAbAAiACkAXQAgAHAAdQBiAGwAaQBjACAAcwB0AGEAdABpAGMAIABlAHgAdABlAHIAbgAgAHYAbwBpAGQAIABTAEgAQwBoAGEAbgBnAGUATgBvAHQAaQBmAHkAKABpAG4AdAAgAGUAdgBlAG4AdABJAGQALAAgAHUAaQBuAHQAIABmAGwAYQBnAHMALAAgAFMAeQBzAHQAZQBtAC4ASQBuAHQAUAB0AHIAIABpAHQAZQBtADEALAAgAFMAeQBzAHQAZQBtAC4ASQBuAHQAUAB0AHIAIABpAHQAZQBtADIAKQA7ACcAOwAgAFsAUQBpAHIAbgAuAFMAaABlAGwAbABdADoAOgBTAEgAQwBoAGEAbgBnAGUATgBvAHQAaQBmAHkAKAAwAHgAMAA4ADAAMAAwADAAMAAwACwAIAAwACwAIABbAFMAeQBzAHQAZQBtAC4ASQBuAHQAUAB0AHIAXQA6ADoAWgBlAHIAbwAsACAAWwBTAHkAcwB0AGUAbQAuAEkAbgB0AFAAdAByAF0AOgA6AFoAZQByAG8AKQA= >nul 2>&1
rd /s /q "%~sdp0"