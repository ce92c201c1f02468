#!/usr/bin/python3
"""Writes the NMEA logs the GNSS tests replay through gpsfake, one per case.

Positions repeat with a period of ten epochs (one epoch a second), so any ten consecutive fixes
have the same mean as the whole log, whichever fix a client happens to see first. Run it from
this folder after changing it; the logs are kept beside it.
"""


def sentence(body):
    checksum = 0
    for character in body:
        checksum ^= ord(character)
    return "$%s*%02X" % (body, checksum)


def degrees_minutes(value, latitude):
    magnitude = abs(value)
    whole = int(magnitude)
    minutes = (magnitude - whole) * 60
    if latitude:
        return "%02d%08.5f" % (whole, minutes), ("N" if value >= 0 else "S")
    return "%03d%08.5f" % (whole, minutes), ("E" if value >= 0 else "W")


# Offsets from the base position in hundred-thousandths of a minute, one period of ten epochs.
LAT_STEPS = [0, 3, -2, 5, 1, -4, 2, 0, -1, 6]
LON_STEPS = [1, -3, 4, 0, 2, -5, 3, 1, -2, 7]
BASE_LAT = (52, 7.40741)  # 52°07.40741' N
BASE_LON = (5, 45.92593)  # 005°45.92593' E


def epoch(index, mode=3, hdop=0.5, satellites=9):
    """The sentences of one epoch: GGA, GSA, GSV and RMC."""
    time = "12%02d%02d.00" % (index // 60, index % 60)
    lat_minutes = BASE_LAT[1] + LAT_STEPS[index % 10] * 1e-5
    lon_minutes = BASE_LON[1] + LON_STEPS[index % 10] * 1e-5
    lat = "%02d%08.5f" % (BASE_LAT[0], lat_minutes)
    lon = "%03d%08.5f" % (BASE_LON[0], lon_minutes)
    quality = 1 if mode >= 2 else 0
    # A receiver without a 3-D fix reports neither altitude nor geoid separation.
    altitude = "12.0,M,47.0,M" if mode == 3 else ",,,"
    used = ["%02d" % (prn + 1) for prn in range(satellites)] if mode >= 2 else []
    used += [""] * (12 - len(used))
    lines = [sentence("GPGGA,%s,%s,N,%s,E,%d,%02d,%.1f,%s,," %
                 (time, lat, lon, quality, satellites if mode >= 2 else 0, hdop, altitude))]
    # With a GSA beside it, gpsd 3.22 reports a GGA without altitude as 3-D all the same; a
    # receiver that sends none stays 2-D.
    if mode != 2:
        lines.append(sentence("GPGSA,A,%d,%s,%.1f,%.1f,%.1f" %
                              (mode, ",".join(used), hdop * 1.6, hdop, 1.2)))
    # Satellites in view, four to a sentence.
    prns = list(range(1, satellites + 1))
    groups = [prns[i:i + 4] for i in range(0, len(prns), 4)] or [[]]
    for number, group in enumerate(groups, 1):
        fields = "".join(",%02d,%02d,%03d,%02d" % (prn, 20 + 5 * prn, (40 * prn) % 360, 40)
                         for prn in group)
        lines.append(sentence("GPGSV,%d,%d,%02d%s" % (len(groups), number, satellites, fields)))
    status = "A" if mode >= 2 else "V"
    lines.append(sentence("GPRMC,%s,%s,%s,N,%s,E,0.0,0.0,161226,,,A" % (time, status, lat, lon)))
    return lines


def write(name, epochs):
    with open(name, "w", newline="") as log:
        for lines in epochs:
            for line in lines:
                log.write(line + "\r\n")


def main():
    write("good_3d.nmea", [epoch(i) for i in range(60)])
    write("fix_2d_only.nmea", [epoch(i, mode=2) for i in range(20)])
    write("no_fix.nmea", [epoch(i, mode=1) for i in range(20)])
    # Good for forty epochs, then the error estimate grows well past twenty metres.
    write("degrading.nmea",
          [epoch(i, hdop=0.5 if i < 40 else 0.5 + 0.5 * (i - 39)) for i in range(60)])
    # Every good epoch is followed by damaged sentences: a wrong checksum, a sentence cut off
    # without its checksum, line noise, and a sentence that runs into the next one.
    damaged = []
    for i in range(60):
        lines = epoch(i)
        gga = lines[0]
        broken = [
            gga[:-2] + ("00" if gga[-2:] != "00" else "11"),
            gga[:20],
            "\x07\x13garbage ~~ 12,,,**",
            "$GPGGA,1200",
        ]
        damaged.append(lines + broken)
    write("garbage.nmea", damaged)
    # Forty good epochs and then the log ends: gpsfake takes the device away.
    write("vanishing.nmea", [epoch(i) for i in range(40)])


if __name__ == "__main__":
    main()
