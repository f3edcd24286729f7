#!/usr/bin/env bash
# The Windows program's resources as a COFF object to link into it: the
# application manifest, the version information and the icon (rendered from
# embed/logo.svg with the system's Chromium).
# Usage: scripts/win_resources.sh OUTDIR VERSION
#   writes OUTDIR/tolvimar.ico, .manifest, .rc, .res and OUTDIR/resources.obj
# Needs Debian's llvm-rc and llvm-cvtres (LLVM 14) and node with playwright-core.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 OUTDIR VERSION" >&2; exit 2; }
out=$1
version=$2
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "win_resources: version $version is not N.N.N" >&2; exit 2; }
mkdir -p "$out"
rc=$(command -v llvm-rc || command -v llvm-rc-14) || { echo "win_resources: no llvm-rc" >&2; exit 1; }
cvtres=$(command -v llvm-cvtres || command -v llvm-cvtres-14) || { echo "win_resources: no llvm-cvtres" >&2; exit 1; }

ico=$out/tolvimar.ico
[[ $ico -nt embed/logo.svg && $ico -nt scripts/render-icons.js ]] || node scripts/render-icons.js --ico "$ico" >/dev/null

# asInvoker: a per-user install needs no elevation, and no installer heuristics
# may ask for it. The rest: UTF-8 as the ANSI code page, sharp text on every
# monitor, paths past MAX_PATH, the themed controls of the message box, and
# Windows 10/11 behaviour rather than a compatibility mode.
cat >"$out/tolvimar.manifest" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="uz.tolvimar.setup" version="$version.0" processorArchitecture="amd64"/>
  <description>Tolvimar</description>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
    </application>
  </compatibility>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
      <longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>
    </windowsSettings>
  </application>
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
XML

# Numbers, not windows.h names: llvm-rc runs here without a preprocessor.
# The icon is IDI_APPLICATION (32512), the icon that the webview library gives
# its window; the manifest is CREATEPROCESS_MANIFEST_RESOURCE_ID (1), RT_MANIFEST (24).
commas=${version//./,},0
cat >"$out/tolvimar.rc" <<RC
32512 ICON "tolvimar.ico"
1 24 "tolvimar.manifest"
1 VERSIONINFO
FILEVERSION $commas
PRODUCTVERSION $commas
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Tolvimar"
      VALUE "FileDescription", "Tolvimar"
      VALUE "FileVersion", "$version"
      VALUE "InternalName", "tolvimar-setup"
      VALUE "OriginalFilename", "tolvimar-setup.exe"
      VALUE "ProductName", "Tolvimar"
      VALUE "ProductVersion", "$version"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC

# Both tools take a word that begins with "/" for an option of theirs (a path
# under /check reads as /C, the code page), so they get names relative to OUTDIR.
(
  cd "$out"
  "$rc" -no-preprocess -fo tolvimar.res tolvimar.rc
  # A fixed time stamp: the same sources give the same object.
  "$cvtres" -machine:x64 -timestamp:0 -out:resources.obj tolvimar.res >/dev/null
)
echo "$out/resources.obj"
