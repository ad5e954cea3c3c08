#!/usr/bin/python3
"""Writes the <datums> section of resources/projection_<language>.xml.

The numbers of most datums come from GDAL's own TAB/MIF datum table: for each
datum number the tool asks GDAL to read the clause "Earth Projection 1, N"
and takes the ellipsoid, the TOWGS84 values and the prime meridian of the
result. The rows listed in GIVEN are kept exactly as written there, and the
rows GDAL does not know come from AUTHORED.

Conventions of the clause that differ from TOWGS84: rotations are in the
coordinate-frame sense, so their signs are the opposite of GDAL's TOWGS84
rotations; the scale is the same.

Run: /usr/bin/python3 modules/coordinate-systems/tools/gen_datums.py
"""

import os
import re
import sqlite3
import sys

from osgeo import gdal, osr

gdal.UseExceptions()
gdal.SetConfigOption("MITAB_SET_TOWGS84_ON_KNOWN_DATUM", "YES")

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

IDS = list(range(0, 175)) + list(range(1000, 1029))

# Names under which the datums are handed to GDAL's table.
NAME_MITAB = {
    1: "Adindan", 2: "Afgooye", 3: "Ain_el_Abd_1970", 4: "Anna_1_Astro_1965",
    5: "Arc_1950", 6: "Arc_1960", 7: "Ascension_Islands", 8: "Astro_Beacon_E",
    9: "Astro_B4_Sorol_Atoll", 10: "Astro_Dos_71_4", 11: "Astronomic_Station_1952",
    12: "Australian_Geodetic_Datum_66", 13: "Australian_Geodetic_Datum_84",
    14: "Bellevue_Ign", 15: "Bermuda_1957", 16: "Bogota", 17: "Campo_Inchauspe",
    18: "Canton_Astro_1966", 19: "Cape", 20: "Cape_Canaveral", 21: "Carthage",
    22: "Chatham_1971", 23: "Chua", 24: "Corrego_Alegre", 25: "Batavia",
    26: "Dos_1968", 27: "Easter_Island_1967", 28: "European_Datum_1950",
    29: "European_Datum_1979", 30: "Gandajika_1970", 31: "New_Zealand_GD49",
    32: "GRS_67", 33: "GRS_80", 34: "Guam_1963", 35: "Gux_1_Astro",
    36: "Hito_XVIII_1963", 37: "Hjorsey_1955", 38: "Hong_Kong_1963",
    39: "Hu_Tzu_Shan", 40: "Indian_Thailand_Vietnam", 41: "Indian_Bangladesh",
    42: "Ireland_1965", 43: "ISTS_073_Astro_1969", 44: "Johnston_Island_1961",
    45: "Kandawala", 46: "Kerguyelen_Island", 47: "Kertau", 48: "L_C_5_Astro",
    49: "Liberia_1964", 50: "Luzon_Phillippines", 51: "Luzon_Mindanao_Island",
    52: "Mahe_1971", 53: "Marco_Astro", 54: "Massawa", 55: "Merchich",
    56: "Midway_Astro_1961", 57: "Minna", 58: "Nahrwan_Masirah_Island",
    59: "Nahrwan_Un_Arab_Emirates", 60: "Nahrwan_Saudi_Arabia", 61: "Naparima_1972",
    62: "NAD_1927", 63: "NAD_27_Alaska", 64: "NAD_27_Bahamas",
    65: "NAD_27_San_Salvador", 66: "NAD_27_Canada", 67: "NAD_27_Canal_Zone",
    68: "NAD_27_Caribbean", 69: "NAD_27_Central_America", 70: "NAD_27_Cuba",
    71: "NAD_27_Greenland", 72: "NAD_27_Mexico", 73: "NAD_27_Michigan",
    74: "North_American_Datum_1983", 75: "Observatorio_1966", 76: "Old_Egyptian",
    77: "Old_Hawaiian", 78: "Oman", 79: "OSGB_1936", 80: "Pico_De_Las_Nieves",
    81: "Pitcairn_Astro_1967", 82: "Provisional_South_American", 83: "Puerto_Rico",
    84: "Qatar_National", 85: "Qornoq", 86: "Reunion", 87: "Monte_Mario",
    88: "Santo_Dos", 89: "Sao_Braz", 90: "Sapper_Hill_1943", 91: "Schwarzeck",
    92: "South_American_Datum_1969", 93: "South_Asia", 94: "Southeast_Base",
    95: "Southwest_Base", 96: "Timbalai_1948", 97: "Tokyo", 98: "Tristan_Astro_1968",
    99: "Viti_Levu_1916", 100: "Wake_Entiwetok_1960", 101: "WGS_60", 102: "WGS_66",
    103: "WGS_1972", 104: "WGS_1984", 105: "Yacare", 106: "Zanderij", 107: "NTF",
    108: "European_Datum_1987", 109: "Netherlands_Bessel", 110: "Belgium_Hayford",
    111: "NWGL_10", 112: "Rikets_koordinatsystem_1990", 113: "Lisboa_DLX",
    114: "Melrica_1973_D73", 115: "Euref_89", 116: "GDA94", 117: "NZGD2000",
    118: "America_Samoa", 119: "Antigua_Astro_1965", 120: "Ayabelle_Lighthouse",
    121: "Bukit_Rimpah", 122: "Estonia_1937", 123: "Dabola", 124: "Deception_Island",
    125: "Fort_Thomas_1955", 126: "Graciosa_base_1948", 127: "Herat_North",
    128: "Hermanns_Kogel", 129: "Indian", 130: "Indian_1954", 131: "Indian_1960",
    132: "Indian_1975", 133: "Indonesian_Datum_1974", 134: "ISTS061_Astro_1968",
    135: "Kusaie_Astro_1951", 136: "Leigon", 137: "Montserrat_Astro_1958",
    138: "Mporaloko", 139: "North_Sahara_1959", 140: "Observatorio_Met_1939",
    141: "Point_58", 142: "Pointe_Noire", 143: "Porto_Santo_1936",
    144: "Selvagem_Grande_1938", 145: "Sierra_Leone_1960", 146: "S_JTSK_Ferro",
    147: "Tananarive_1925", 148: "Voirol_1874", 149: "Virol_1960",
    150: "Hartebeesthoek94", 151: "ATS77", 152: "JGD2000", 153: "HGRS87",
    154: "Beijing 1954", 155: "Libya (LGD 2006)", 156: "Dealul Piscului 1970",
    157: "WGS_1984", 158: "CH1903+ datum for Switzerland",
    159: "Schwarzeck (updated) datum for Namibia", 161: "NOAA GCS_Sphere",
    1000: "DHDN_Potsdam_Rauenberg", 1001: "Pulkovo_1942", 1002: "NTF_Paris_Meridian",
    1003: "Switzerland_CH_1903", 1004: "Hungarian_Datum_1972", 1005: "Cape_7_Parameter",
    1006: "AGD84_7_Param_Aust", 1007: "AGD66_7_Param_ACT", 1008: "AGD66_7_Param_TAS",
    1009: "AGD66_7_Param_VIC_NSW", 1010: "NZGD_7_Param_49",
    1011: "Rikets_Tri_7_Param_1990", 1012: "Russia_PZ90", 1013: "Russia_SK42",
    1014: "Russia_SK95", 1015: "Tokyo", 1016: "Finnish_KKJ", 1017: "Xian 1980",
    1018: "Lithuanian Pulkovo 1942", 1019: "Belgian 1972 7 Parameter",
    1020: "S-JTSK with Ferro prime meridian", 1021: "Serbia datum MGI 1901",
    1022: "North Sahara 7-parameter", 1023: "Hungarian Projection System (EOV) - updated",
    1024: "S-JTSK (Krovak) Coordinate system - updated", 1025: "JTSK03 (Slovak Republic)",
}

# Display names (en, ru) that are not simply the GDAL name with blanks.
DISPLAY = {
    0: ("Ignored Datum", "Датум не учитывается"),
    33: ("GRS80", "GRS80"),
    74: ("NAD 83", "NAD 83"),
    104: ("WGS 84", "WGS 84"),
    157: ("WGS 84 (spherical, web mercator)", "WGS 84 (сфера, web mercator)"),
    162: ("JGD2011", "JGD2011"),
    163: ("Timbalai 1948, Everest 1968", "Timbalai 1948, Everest 1968"),
    164: ("GDM2000", "GDM2000"),
    165: ("MAGNA-SIRGAS", "MAGNA-SIRGAS"),
    1000: ("DHDN (Potsdam/ Rauenberg)", "DHDN (Потсдам/ Рауэнберг)"),
    1001: ("Pulkovo 1942", "Пулково 1942"),
    1002: ("NTF (Paris Meridian)", "NTF (Парижский меридиан)"),
    1012: ("Russia PZ90", "Россия ПЗ-90"),
    1013: ("Russia SK42", "Россия СК-42"),
    1014: ("Russia SK95", "Россия СК-95"),
    1020: ("Longitude / Latitude (S-JTSK with Ferro prime meridian)",
           "Долгота / Широта (S-JTSK с меридианом Ферро)"),
}
NO_DISPLAY_NAME = {160} | set(range(166, 175)) | {1026, 1027, 1028}

# Rows kept as written: id -> (epsg, ellipsoid, dx, dy, dz, rx, ry, rz, sa, pm).
GIVEN = {
    0: (0, 29, 0, 0, 0, 0, 0, 0, 0, 0),
    1: (6201, 6, -162, -12, 206, 0, 0, 0, 0, 0),
    33: (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    74: (6269, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    104: (0, 28, 0, 0, 0, 0, 0, 0, 0, 0),
    1000: (0, 10, 582, 105, 414, -1.04, -0.35, 3.08, 8.3, 0),
    1001: (6284, 3, 24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0),
    1002: (6807, 30, -168, -60, 320, 0, 0, 0, 0, 2.337229166667),
    1013: (0, 52, 23.92, -141.27, -80.9, 0, -0.35, -0.82, -0.12, 0),
    1014: (0, 52, 24.82, -131.21, -82.66, 0, 0, -0.16, -0.12, 0),
    1020: (6818, 10, 589, 76, 480, 0, 0, 0, 0, -17.666666666667),
    1028: (0, 0, -0.06155, 0.01087, 0.04019, 0.0394924, 0.0327221, 0.0328979, 0.009994, 0),
}

# Rows GDAL's table lacks or hides. 157, the WGS 84 variant of web mercator,
# carries GDAL's code of WGS 84, which the search below cannot see (GDAL
# falls back to 104 for every code it does not know). 163 takes the EPSG
# transformation 1228 (Timbalai 1948 to WGS 84), 1026 and 1027 the
# coordinate-frame transformations 1825 (Hong Kong 1980) and 7676 (MGI 1901);
# the others are geocentric and need no shift.
AUTHORED = {
    157: (6326, 54, 0, 0, 0, 0, 0, 0, 0, 0),
    160: (0, 28, 0, 0, 0, 0, 0, 0, 0, 0),
    162: (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    163: (0, 39, -679, 669, -48, 0, 0, 0, 0, 0),
    164: (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    165: (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    1026: (0, 4, -162.619, -276.959, -161.764, -0.067753, 2.243648, 1.158828, -1.094246, 0),
    1027: (0, 10, 577.88891, 165.22205, 391.18289, -4.9145, 0.94729, 13.05098, 7.78664, 0),
}
for n in range(166, 175):
    AUTHORED[n] = (0, 28, 0, 0, 0, 0, 0, 0, 0, 0)

# Ellipsoids GDAL's datum table refers to but its ellipsoid table lacks.
ELLIPSOID_OF_DATUM = {161: 55, 1017: 53}


def ellipsoid_ids():
    """GDAL's ellipsoid name -> ellipsoid number of the clause."""
    names = {}
    for e in range(0, 58):
        srs = osr.SpatialReference()
        srs.ImportFromMICoordSys("Earth Projection 1, 999, %d, 0, 0, 0" % e)
        names.setdefault(srs.GetAttrValue("SPHEROID"), e)
    return names


def epsg_codes():
    """Datum number -> EPSG datum code, as GDAL matches codes when it writes clauses."""
    path = next(os.path.join(d, "proj.db") for d in osr.GetPROJSearchPaths()
                if os.path.exists(os.path.join(d, "proj.db")))
    db = sqlite3.connect(path)
    codes = [int(c) for (c,) in db.execute(
        "select code from geodetic_datum where auth_name = 'EPSG'") if str(c).isdigit()]
    wkt = ('GEOGCS["x",DATUM["unnamed",SPHEROID["Clarke 1880",6378249.145,293.465],'
           'AUTHORITY["EPSG","%d"]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]')
    found = {}
    for code in codes:
        srs = osr.SpatialReference()
        srs.ImportFromWkt(wkt % code)
        number = int(srs.ExportToMICoordSys().split(",")[1])
        # 104 is also what GDAL writes for a code it does not know.
        if number not in (104, 999, 9999):
            found.setdefault(number, code)
    return found


def from_gdal(n, ellipsoids, codes, gdal_names):
    srs = osr.SpatialReference()
    srs.ImportFromMICoordSys("Earth Projection 1, %d" % n)
    name = srs.GetAttrValue("DATUM")
    if name == "WGS_1984" and n not in (104, 157):
        return None
    dx, dy, dz, rx, ry, rz, sa = srs.GetTOWGS84()
    pm = float(srs.GetAttrValue("PRIMEM", 1))
    ellipsoid = ELLIPSOID_OF_DATUM.get(n, ellipsoids.get(srs.GetAttrValue("SPHEROID")))
    if ellipsoid is None:
        sys.exit("datum %d: unknown ellipsoid %s" % (n, srs.GetAttrValue("SPHEROID")))
    epsg = codes.get(n, 0)
    if not epsg:
        # GDAL finds only the first of several rows sharing a code.
        epsg = next((codes[m] for m, other in gdal_names.items()
                     if other == name and m in codes and m != n), 0)
    return (epsg, ellipsoid, dx, dy, dz, -rx, -ry, -rz, sa, pm)


def number(value):
    # 15 digits drop the noise GDAL's own arithmetic leaves in its values.
    value = float("%.15g" % value)
    if value == 0:
        return "0"
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def escape(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def main():
    ellipsoids = ellipsoid_ids()
    codes = epsg_codes()
    gdal_names = {}
    for n in IDS:
        srs = osr.SpatialReference()
        srs.ImportFromMICoordSys("Earth Projection 1, %d" % n)
        gdal_names[n] = srs.GetAttrValue("DATUM")

    rows = {}
    for n in IDS:
        values = GIVEN.get(n) or AUTHORED.get(n) or from_gdal(n, ellipsoids, codes, gdal_names)
        if values is None:
            sys.exit("datum %d: GDAL does not know it and no row is authored" % n)
        rows[n] = values

    for language, index in (("en", 0), ("ru", 1)):
        lines = []
        for n in IDS:
            epsg, ellipsoid, *params = rows[n]
            mitab = NAME_MITAB.get(n, "")
            if n in DISPLAY:
                name = DISPLAY[n][index]
            elif n in NO_DISPLAY_NAME:
                name = ""
            else:
                name = mitab.replace("_", " ")
            attrs = 'id="%d" name="%s" name_mitab="%s" epsg_mitab="%d" ellipsoid="%d"' % (
                n, escape(name), escape(mitab), epsg, ellipsoid)
            for key, value in zip(("dx", "dy", "dz", "rx", "ry", "rz", "sa", "pm"), params):
                attrs += ' %s="%s"' % (key, number(value))
            lines.append("    <datum %s/>" % attrs)
        path = os.path.join(RESOURCES, "projection_%s.xml" % language)
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        section = "<datums>\n" + "\n".join(lines) + "\n  </datums>"
        text, count = re.subn(r"<datums>.*?</datums>", lambda m: section, text, flags=re.S)
        if count != 1:
            sys.exit("%s: no <datums> section" % path)
        with open(path, "w", encoding="utf-8-sig") as f:
            f.write(text)
        with_code = sum(1 for n in IDS if rows[n][0])
        print("%s: %d datums, %d with an EPSG code" % (path, len(IDS), with_code))


if __name__ == "__main__":
    main()
