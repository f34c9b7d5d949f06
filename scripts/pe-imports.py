#!/usr/bin/env python3
"""Checks that every program and library in a Windows folder needs only Windows' own DLLs
and those beside it in the folder: no compiler runtime, nothing left on the build machine.

Usage: pe-imports.py FOLDER    (exit 1 naming each DLL that would be missing on a bare PC)
"""
import pathlib
import subprocess
import sys

# What a Windows 10 PC has in System32 and Qt or the programs load from there.
WINDOWS = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "d2d1.dll", "d3d11.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll", "netapi32.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "winspool.drv", "ws2_32.dll", "wtsapi32.dll",
}


def imports(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(path)], capture_output=True,
                         text=True, check=True).stdout
    return [line.split("DLL Name:")[1].strip().lower()
            for line in out.splitlines() if "DLL Name:" in line]


def main():
    folder = pathlib.Path(sys.argv[1])
    own = {p.name.lower() for p in folder.rglob("*.dll")}
    missing = []
    for f in sorted(list(folder.rglob("*.exe")) + list(folder.rglob("*.dll"))):
        for dll in imports(f):
            if dll not in own and dll not in WINDOWS and not dll.startswith("api-ms-win-"):
                missing.append(f"{f.relative_to(folder)} needs {dll}")
    if missing:
        print("\n".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
