#!/usr/bin/python3
"""Writes resources/projections_en.prj and resources/projections_ru.prj.

The zone series (UTM on WGS 84, Gauss-Kruger on Pulkovo 1942 and on SK-95)
are computed here; an EPSG code is attached only when GDAL names the code
as that very zone. The files are UTF-8 with a byte-order mark and CRLF line
ends. Run with the system python (python3-gdal):
/usr/bin/python3 tools/gen_predefined_catalogue.py
"""
import os

from osgeo import gdal, osr

gdal.UseExceptions()
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, '..', 'resources')

# SK-95 by value (GOST 32453-2017 shifts to WGS 84): Krassovsky, shifts, rotations, scale, meridian.
SK95_DATUM = '9999, 3, 24.47, -130.89, -81.56, 0, 0, -0.13, -0.22, 0'


def epsg_named(code, name):
    srs = osr.SpatialReference()
    try:
        srs.ImportFromEPSG(code)
    except RuntimeError:
        return None
    return code if srs.GetName() == name else None


def entry(name, params, code=None):
    tag = '\\p%d' % code if code else ''
    return '"%s%s", %s' % (name, tag, params)


def category(name):
    return '"--- %s ---"' % name


def gauss_kruger(label, datum, zones, code_base, epsg_name):
    lines = []
    for n in zones:
        code = epsg_named(code_base + n, epsg_name % n) if code_base else None
        lines.append(entry(label % n, '8, %s, 7, %d, 0, 1, %d, 0' % (datum, 6 * n - 3, n * 1000000 + 500000), code))
    return lines


def utm(label_n, label_s):
    lines = []
    for n in range(1, 61):
        code = epsg_named(32600 + n, 'WGS 84 / UTM zone %dN' % n)
        lines.append(entry(label_n % n, '8, 104, 7, %d, 0, 0.9996, 500000, 0' % (6 * n - 183), code))
    for n in range(1, 61):
        code = epsg_named(32700 + n, 'WGS 84 / UTM zone %dS' % n)
        lines.append(entry(label_s % n, '8, 104, 7, %d, 0, 0.9996, 500000, 10000000' % (6 * n - 183), code))
    return lines


TEXTS = {
    'en': {
        'header': ['# Predefined coordinate systems: one category heading or entry per line.',
                   '# An entry is "name\\pEPSG", then the parameters of the clause after "Earth Projection".',
                   '# Lines starting with # are comments; whole categories are commented out this way.'],
        'latlong': 'Longitude / Latitude',
        'll': ['Longitude / Latitude', 'Longitude / Latitude (WGS 84)', 'Longitude / Latitude (Pulkovo 1942)',
               'Longitude / Latitude (Pulkovo 1995)', 'Longitude / Latitude (Abidjan 1987)',
               'Longitude / Latitude (PZ-90.11)'],
        'nonearth': 'Non-Earth',
        'ne': ['Non-Earth (meters)', 'Non-Earth (kilometers)', 'Non-Earth (feet)'],
        'world': 'Projections of the World',
        'w': ['Mercator (WGS 84)', 'Robinson (WGS 84)', 'Equidistant Cylindrical (WGS 84)'],
        'sk95': 'Gauss-Kruger SK-95 (GOST 32453-2017)', 'sk95zone': 'SK-95 zone %d',
        'gk': 'Gauss-Kruger (Pulkovo 1942)', 'gkzone': 'Gauss-Kruger zone %d (Pulkovo 1942)',
        'utm': 'Universal Transverse Mercator (WGS 84)',
        'utmn': 'UTM Zone %d, Northern Hemisphere (WGS 84)', 'utms': 'UTM Zone %d, Southern Hemisphere (WGS 84)',
        'kkj': 'Finnish Coordinate Systems, KKJ (2003)', 'kkjzone': 'KKJ zone %d',
        'french': 'French Coordinate Systems',
        'fr': ['Bounded French Lambert-93', 'Lambert-93'],
    },
    'ru': {
        'header': ['# Предопределённые системы координат: в каждой строке заголовок категории или запись.',
                   '# Запись: "имя\\pEPSG", затем параметры предложения после "Earth Projection".',
                   '# Строки, начинающиеся с #, комментарии; так закомментированы целые категории.'],
        'latlong': 'Долгота / Широта',
        'll': ['Долгота / Широта', 'Долгота / Широта (WGS 84)', 'Долгота / Широта (Пулково 1942)',
               'Долгота / Широта (Пулково 1995)', 'Долгота / Широта (Абиджан 1987)', 'Долгота / Широта (ПЗ-90.11)'],
        'nonearth': 'Неземные',
        'ne': ['Неземная (метры)', 'Неземная (километры)', 'Неземная (футы)'],
        'world': 'Проекции мира',
        'w': ['Меркатора (WGS 84)', 'Робинсона (WGS 84)', 'Равнопромежуточная цилиндрическая (WGS 84)'],
        'sk95': 'Гаусса-Крюгера СК-95 (ГОСТ 32453-2017)', 'sk95zone': 'СК-95 зона %d',
        'gk': 'Гаусса-Крюгера (Пулково 1942)', 'gkzone': 'Гаусса-Крюгера зона %d (Пулково 1942)',
        'utm': 'Универсальная поперечная Меркатора (WGS 84)',
        'utmn': 'UTM зона %d, северное полушарие (WGS 84)', 'utms': 'UTM зона %d, южное полушарие (WGS 84)',
        'kkj': 'Финские системы координат, KKJ (2003)', 'kkjzone': 'KKJ зона %d',
        'french': 'Французские системы координат',
        'fr': ['Ламберт-93 с границами', 'Ламберт-93'],
    },
}


def lines_for(t):
    ll, ne, w, fr = t['ll'], t['ne'], t['w'], t['fr']
    lines = list(t['header'])
    lines.append(category(t['latlong']) + ', 0, 0, 0, 0., 0., 0., 0., 0., 0., 0., 0.')
    lines += [entry(ll[0], '1, 0'), entry(ll[1], '1, 104', 4326), entry(ll[2], '1, 1001', 4284),
              entry(ll[3], '1, ' + SK95_DATUM, 4200), entry(ll[4], '1, 999, 6, -124.76, 53, 466.79', 4143),
              entry(ll[5], '1, 9999, 57, 0.013, -0.106, -0.022, 0.0023, -0.00354, 0.00421, 0.008, 0')]
    lines += ['', category(t['nonearth']), entry(ne[0], '0, 7'), entry(ne[1], '0, 1'), entry(ne[2], '0, 3')]
    lines += ['', category(t['world']), entry(w[0], '10, 104, 7, 0'), entry(w[1], '12, 104, 7, 0', 54030),
              entry(w[2], '33, 104, 7, 0, 0')]
    lines += ['', category(t['sk95'])]
    lines += gauss_kruger(t['sk95zone'], SK95_DATUM, range(4, 33), 20000, 'Pulkovo 1995 / Gauss-Kruger zone %d')
    lines += ['', category(t['gk'])]
    lines += gauss_kruger(t['gkzone'], '1001', range(4, 33), 28400, 'Pulkovo 1942 / Gauss-Kruger zone %d')
    lines += ['', category(t['utm'])]
    lines += utm(t['utmn'], t['utms'])
    lines += ['', '#' + category(t['kkj'])]
    lines += ['#' + l for l in gauss_kruger(t['kkjzone'], '1016', range(1, 5), 0, '')]
    lines += ['', category(t['french']),
              entry(fr[0], '2003, 33, 7, 3, 46.5, 44, 49, 700000, 6600000, 75000, 6000000, 1275000, 7200000'),
              entry(fr[1], '3, 33, 7, 3, 46.5, 44, 49, 700000, 6600000', 2154)]
    return lines


def main():
    for language, texts in TEXTS.items():
        path = os.path.join(RESOURCES, 'projections_%s.prj' % language)
        with open(path, 'w', encoding='utf-8-sig', newline='\r\n') as f:
            f.write('\n'.join(lines_for(texts)) + '\n')


if __name__ == '__main__':
    main()
