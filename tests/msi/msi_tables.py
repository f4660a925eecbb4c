#!/usr/bin/env python3
"""The installer's tables, read with msiinfo: what Windows Installer needs of them and what the
package promises. Usage: msi_tables.py PACKAGE.msi VERSION
Prints one line per failed check and ends with 1 when there is one."""
import os
import subprocess
import sys
import tempfile

package, version = sys.argv[1:3]
package = os.path.abspath(package)
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)


def table(name):
    """The table's rows as dictionaries by column name ([] when the package lacks the table)."""
    listed = subprocess.run(["msiinfo", "tables", package], capture_output=True, text=True, check=True)
    if name not in listed.stdout.split():
        return []
    # Exporting a table of streams (Icon, Binary) also writes them out as files in the working
    # folder: that is a folder of its own, removed at once.
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", package, name], capture_output=True, text=True, check=True,
                             cwd=scratch)
    lines = [line.rstrip("\r") for line in out.stdout.split("\n")]
    columns = lines[0].split("\t")
    # Below the column names: their types, then the table's name and its keys.
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


components = {row["Component"]: row for row in table("Component")}
files = {row["File"]: row for row in table("File")}
registry = table("Registry")
properties = {row["Property"]: row["Value"] for row in table("Property")}
featured = {row["Component_"] for row in table("FeatureComponents")}

check("there are components", components)
for name, component in components.items():
    key = component["KeyPath"]
    check(f"component {name} has a key path", key)
    owned = (key in files and files[key]["Component_"] == name) or any(
        row["Registry"] == key and row["Component_"] == name for row in registry)
    check(f"the key path of component {name} is a file or value of its own", owned)
    check(f"component {name} is 64-bit (msidbComponentAttributes64bit)", int(component["Attributes"]) & 256)
    check(f"component {name} belongs to a feature", name in featured)
for name, row in files.items():
    check(f"file {name} belongs to a component", row["Component_"] in components)

installed = sorted(row["FileName"].split("|")[-1] for row in files.values())
check(f"the files installed ({', '.join(installed)})",
      installed == sorted(["ZE_Dadadi.exe", "Controller.dll", "ulm-logsystem.exe", "LICENSE.txt", "README.txt"]))

check("the product's version", properties.get("ProductVersion") == version)
check("an upgrade code", properties.get("UpgradeCode", "").startswith("{"))
upgrades = table("Upgrade")
check("older versions are found and replaced",
      any(row["UpgradeCode"] == properties.get("UpgradeCode") and not row["VersionMin"]
          and row["VersionMax"] == version and not int(row["Attributes"]) & 2 for row in upgrades))
major, minor, patch = version.split(".")
check("another build of this version is found and replaced",
      any(row["UpgradeCode"] == properties.get("UpgradeCode") and row["VersionMin"] == version
          and int(row["Attributes"]) & 256 and row["VersionMax"] == f"{major}.{minor}.{int(patch) + 1}"
          and not int(row["Attributes"]) & 2 for row in upgrades))
check("RemoveExistingProducts is scheduled",
      any(row["Action"] == "RemoveExistingProducts" for row in table("InstallExecuteSequence")))
check("per user unless ALLUSERS is given", "ALLUSERS" not in properties)

# No custom action runs code of ours (or anyone's): only property (51) and folder (35) settings.
for row in table("CustomAction"):
    check(f"custom action {row['Action']} only sets a property or folder", int(row["Type"]) & 0x3F in (35, 51))

shortcuts = table("Shortcut")
check("one shortcut", len(shortcuts) == 1)
for row in shortcuts:
    check("the shortcut is in the Start menu", row["Directory_"] == "ProgramMenuFolder")
    check("the shortcut is called ZE_Dadadi", row["Name"].split("|")[-1] == "ZE_Dadadi")
    check("the shortcut starts the installed program", row["Target"] == "[#ZE_Dadadi.exe]")
    check("the shortcut works in the install folder", row["WkDir"] == "INSTALLDIR")
    check("the shortcut has the program's icon", row["Icon_"] in {r["Name"] for r in table("Icon")})

# The log service's classes: class-root values only (HKCU\Software\Classes per user, HKLM's per
# machine), all in the service's component, each a key's default value.
check("fifteen class values", len(registry) == 15)
for row in registry:
    check(f"{row['Key']}: under the classes root", row["Root"] == "0")
    check(f"{row['Key']}: the log service's component", row["Component_"] == "LogService")
    check(f"{row['Key']}: the key's default value", not row["Name"])

for failure in failures:
    print("FAIL: tables: " + failure)
sys.exit(1 if failures else 0)
