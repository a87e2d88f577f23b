"""Parametric SVG art: the sprite strips, the mascots and the tutorial pictures.

All drawing is in scale-2 pixels. The game tints every image, so the art is white, with
grey for the shading that the tint should darken and partial alpha for soft accents.
Each frame is drawn in its own coordinates and clipped to its cell of the strip.
"""

import math

WHITE = "#ffffff"
SHADE = "#e4e4e4"      # the lip under a piece
SHADE2 = "#c8c8c8"     # inner ears, grooves
SHADE3 = "#a8a8a8"
FONT = "font-family=\"Dosis\" font-weight=\"bold\""


def document(width, height, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" preserveAspectRatio="none">\n%s%s</svg>\n'
            % (width, height, width, height, ("<defs>%s</defs>\n" % defs) if defs else "", body))


def f(v):
    """Short number text for SVG attributes."""
    return ("%.2f" % v).rstrip("0").rstrip(".")


def rrect(x, y, w, h, r, fill=WHITE, extra=""):
    r = max(0.0, min(r, w / 2, h / 2))
    return ('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"%s/>'
            % (f(x), f(y), f(w), f(h), f(r), fill, extra))


def circle(cx, cy, r, fill=WHITE, extra=""):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s"%s/>' % (f(cx), f(cy), f(r), fill, extra)


def ellipse(cx, cy, rx, ry, fill=WHITE, extra=""):
    return ('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"%s/>'
            % (f(cx), f(cy), f(rx), f(ry), fill, extra))


def stroke(d, width, colour=WHITE, extra=""):
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"%s/>' % (d, colour, f(width), extra))


def fill_path(d, fill=WHITE, extra=""):
    return '<path d="%s" fill="%s"%s/>' % (d, fill, extra)


def polygon(points, fill=WHITE, extra=""):
    return ('<polygon points="%s" fill="%s"%s/>'
            % (" ".join("%s,%s" % (f(x), f(y)) for x, y in points), fill, extra))


def star(cx, cy, r, inner=0.34, rot=0.0, fill=WHITE, extra=""):
    """A soft four-pointed sparkle."""
    pts = []
    for k in range(8):
        a = math.radians(rot + k * 45 - 90)
        rr = r if k % 2 == 0 else r * inner
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d = "M %s %s " % (f(pts[0][0]), f(pts[0][1]))
    for k in range(1, 9):
        # Curving each edge through a point pulled toward the centre rounds the star's waist.
        p = pts[k % 8]
        q = pts[(k - 1) % 8]
        mx, my = (p[0] + q[0]) / 2, (p[1] + q[1]) / 2
        mx, my = cx + (mx - cx) * 0.75, cy + (my - cy) * 0.75
        d += "Q %s %s %s %s " % (f(mx), f(my), f(p[0]), f(p[1]))
    return fill_path(d + "Z", fill, extra)


def text(x, y, s, size, fill=WHITE, anchor="middle", extra=""):
    return ('<text x="%s" y="%s" %s font-size="%s" text-anchor="%s" fill="%s"%s>%s</text>'
            % (f(x), f(y), FONT, f(size), anchor, fill, extra, s))


def strip(frame_fn, fw, fh, frames, cols, defs="", pad=0):
    """Lays frames out row-major; each frame is clipped to its own cell. With `pad`, the cell's
    edges that touch another frame stay clear by that much, so that a frame drawn scaled and
    filtered never picks up its neighbour's edge."""
    rows = (frames + cols - 1) // cols
    px = pad if cols > 1 else 0
    py = pad if rows > 1 else 0
    out = ["<defs><clipPath id=\"cell\"><rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>"
           "</clipPath>%s</defs>" % (px, py, fw - 2 * px, fh - 2 * py, defs)]
    for i in range(frames):
        x = (i % cols) * fw
        y = (i // cols) * fh
        out.append('<g transform="translate(%d,%d)" clip-path="url(#cell)">%s</g>'
                   % (x, y, frame_fn(i)))
    return "\n".join(out) + "\n"


# Clear margin, in scale-2 pixels, between frames whose art would otherwise meet.
FRAME_PAD = 8


# ---------------------------------------------------------------- pieces

PIECE_MARGIN = 8
PIECE_RADIUS = 44
PIECE_LIP = 14
# How far each flip frame has turned: the visible share of the piece's long side.
FLIP_SQUASH = [1.0, 0.84, 0.64, 0.42, 0.22, 0.07]


def _piece_frame(i, fw, fh, vertical):
    s = FLIP_SQUASH[i]
    m = PIECE_MARGIN
    long_len = (fh if vertical else fw) - 2 * m
    short_len = (fw if vertical else fh) - 2 * m
    ln = long_len * s
    grey = int(255 - 46 * (1 - s))
    body = "#%02x%02x%02x" % (grey, grey, grey)
    lip_grey = int(228 - 60 * (1 - s))
    lip = "#%02x%02x%02x" % (lip_grey, lip_grey, lip_grey)
    r = PIECE_RADIUS
    if vertical:
        x, y, w, h = m, fh / 2 - ln / 2, short_len, ln
    else:
        x, y, w, h = fw / 2 - ln / 2, m, ln, short_len
    lip_h = PIECE_LIP * (s if vertical else 1.0)
    out = [rrect(x, y, w, h, r, lip), rrect(x, y, w, max(1.0, h - lip_h), r, body)]
    if s > 0.5:
        # A faint seam between the two number cells.
        c = 0.22 * short_len
        if vertical:
            out.append(stroke("M %s %s L %s %s" % (f(fw / 2 - c), f(fh / 2), f(fw / 2 + c),
                                                   f(fh / 2)), 6, SHADE))
        else:
            out.append(stroke("M %s %s L %s %s" % (f(fw / 2), f(fh / 2 - c), f(fw / 2),
                                                   f(fh / 2 + c)), 6, SHADE))
    return "".join(out)


def piece_body_rect(fw, fh):
    m = PIECE_MARGIN
    return (m, m, fw - 2 * m, fh - 2 * m, PIECE_RADIUS)


# Played order 13,0,1,5,6,...,12,2,3,4: frame -> position along the sweep.
SHINE_STEP = {0: 0, 1: 1, 5: 2, 6: 3, 7: 4, 8: 5, 9: 6, 10: 7, 11: 8, 12: 9, 2: 10, 3: 11, 4: 12}


def _band(d, n, c, width, big):
    lo, hi = c - width / 2, c + width / 2
    return [(d[0] * lo + n[0] * big, d[1] * lo + n[1] * big),
            (d[0] * hi + n[0] * big, d[1] * hi + n[1] * big),
            (d[0] * hi - n[0] * big, d[1] * hi - n[1] * big),
            (d[0] * lo - n[0] * big, d[1] * lo - n[1] * big)]


# Opacity across the glint, from its leading edge to its trailing one: a soft rise to a bright
# but not solid core, a long feathered fall, and a faint after-glow.
GLINT_STOPS = [(0.0, 0.0), (0.24, 0.08), (0.38, 0.42), (0.46, 0.86), (0.53, 0.46),
               (0.68, 0.12), (0.79, 0.26), (0.88, 0.06), (1.0, 0.0)]
GLINT_WIDTH = 150


def _shine_frame(i, fw, fh, vertical):
    if i == 13:
        return ""
    step = SHINE_STEP[i]
    dx, dy = (0.8, 1.0) if vertical else (1.0, 0.8)
    ln = math.hypot(dx, dy)
    d = (dx / ln, dy / ln)
    n = (-d[1], d[0])
    x, y, w, h, _ = piece_body_rect(fw, fh)
    corners = [(x, y), (x + w, y), (x, y + h), (x + w, y + h)]
    us = [px * d[0] + py * d[1] for px, py in corners]
    # The first and last steps still catch the rounded corners with the glint's core.
    u0 = min(us) + 12
    u1 = max(us) - 12
    c = u0 + (u1 - u0) * step / 12.0
    big = fw + fh
    # Travelling along d, so the leading edge is at the far end of the band.
    lead, trail = c + GLINT_WIDTH * 0.44, c - GLINT_WIDTH * 0.56
    grad = ('<linearGradient id="glint%d" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" '
            'x2="%s" y2="%s">%s</linearGradient>'
            % (i, f(d[0] * lead), f(d[1] * lead), f(d[0] * trail), f(d[1] * trail),
               "".join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>'
                       % (f(o), WHITE, f(a)) for o, a in GLINT_STOPS)))
    band = polygon(_band(d, n, (lead + trail) / 2, GLINT_WIDTH, big), "url(#glint%d)" % i)
    return '<defs>%s</defs><g clip-path="url(#body)">%s</g>' % (grad, band)


def _shine(fw, fh, frames, cols, vertical):
    x, y, w, h, r = piece_body_rect(fw, fh)
    defs = '<clipPath id="body">%s</clipPath>' % rrect(x, y, w, h - PIECE_LIP, r)
    return strip(lambda i: _shine_frame(i, fw, fh, vertical), fw, fh, frames, cols, defs)


def _clear_frame(i, fw, fh):
    x, y, w, h, r = piece_body_rect(fw, fh)
    cx, cy = fw / 2, fh / 2
    out = []

    def scaled(k, inset=0.0):
        return (cx - w * k / 2 + inset, cy - h * k / 2 + inset, w * k - 2 * inset,
                h * k - 2 * inset, r * k)

    if i == 0:
        out.append(rrect(*scaled(1.0)))
    elif i == 1:
        out.append(rrect(*scaled(0.78), extra=' fill-opacity="0.9"'))
        rx, ry, rw, rh, rr = scaled(1.0, 3)
        out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" '
                   'stroke="%s" stroke-width="12"/>' % (f(rx), f(ry), f(rw), f(rh), f(rr), WHITE))
    elif i == 2:
        out.append(rrect(*scaled(0.46), extra=' fill-opacity="0.75"'))
        rx, ry, rw, rh, rr = scaled(1.0, -2)
        out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" '
                   'stroke="%s" stroke-width="7" stroke-opacity="0.8"/>'
                   % (f(rx), f(ry), f(rw), f(rh), f(rr), WHITE))
        for k, (px, py) in enumerate([(0.25, 0.2), (0.75, 0.35), (0.3, 0.7), (0.72, 0.82)]):
            out.append(star(fw * px, fh * py, 26 - 4 * (k % 2), rot=15 * k))
    else:
        for k, (px, py) in enumerate([(0.18, 0.1), (0.84, 0.22), (0.14, 0.55), (0.86, 0.66),
                                      (0.5, 0.93), (0.5, 0.06)]):
            out.append(star(fw * px, fh * py, 18 - 3 * (k % 2), rot=20 * k,
                            extra=' fill-opacity="0.85"'))
        for k, (px, py) in enumerate([(0.35, 0.3), (0.62, 0.48), (0.4, 0.74)]):
            out.append(circle(fw * px, fh * py, 7, extra=' fill-opacity="0.7"'))
    return "".join(out)


# ---------------------------------------------------------------- mascot faces

EYE_Y = 104
EYE_L, EYE_R = 103, 199
MOUTH_Y = 146
FEATURE = 11


def _ring_path(cx, cy, r):
    return ("M %s %s a %s %s 0 1 0 %s 0 a %s %s 0 1 0 %s 0 Z"
            % (f(cx - r), f(cy), f(r), f(r), f(2 * r), f(r), f(r), f(-2 * r)))


def _eye(cx, cy, r=15):
    """A round eye with its glint cut out: the face is drawn in a dark colour over a light
    head, so a hole lets the head's colour through as the light, under every palette."""
    g = r * 0.4
    return fill_path(_ring_path(cx, cy, r) + " " + _ring_path(cx - r * 0.36, cy - r * 0.36, g),
                     WHITE, ' fill-rule="evenodd"')


def _eyes_dot(dx=0, dy=0, r=15, r_right=None):
    return _eye(EYE_L + dx, EYE_Y + dy, r) + _eye(EYE_R + dx, EYE_Y + dy, r_right or r)


def _eye_arc(cx, cy, up=True, w=19):
    if up:
        return stroke("M %s %s Q %s %s %s %s" % (f(cx - w), f(cy + 6), f(cx), f(cy - 16),
                                                 f(cx + w), f(cy + 6)), FEATURE)
    return stroke("M %s %s Q %s %s %s %s" % (f(cx - w), f(cy - 6), f(cx), f(cy + 14),
                                             f(cx + w), f(cy - 6)), FEATURE)


def _nose():
    return fill_path("M 140 126 Q 151 122 162 126 Q 158 136 151 138 Q 144 136 140 126 Z")


def _blush(alpha=0.3):
    return (ellipse(60, 140, 22, 12, WHITE, ' fill-opacity="%s"' % alpha)
            + ellipse(242, 140, 22, 12, WHITE, ' fill-opacity="%s"' % alpha))


def _mouth_cat(dy=0, w=24, dx=0):
    y = MOUTH_Y + dy
    c = 151 + dx
    return stroke("M %s %s Q %s %s %s %s Q %s %s %s %s"
                  % (f(c - w), f(y - 4), f(c - w / 2), f(y + 12), f(c), f(y - 2),
                     f(c + w / 2), f(y + 12), f(c + w), f(y - 4)), 9)


def _mouth_open(w, h, dy=0):
    y = MOUTH_Y - 6 + dy
    return fill_path("M %s %s Q 151 %s %s %s Q 151 %s %s %s Z"
                     % (f(151 - w), f(y), f(y + 2 * h), f(151 + w), f(y), f(y + 4), f(151 - w),
                        f(y)))


def _face(i):
    out = []
    if i in (0, 1):  # tongue: cheeky
        out.append(_eye_arc(EYE_L, EYE_Y, True))
        if i == 0:
            out.append(_eye_arc(EYE_R, EYE_Y, True))
        else:
            out.append(stroke("M %d %d L %d %d" % (EYE_R - 18, EYE_Y, EYE_R + 18, EYE_Y),
                              FEATURE))
        out.append(_nose())
        out.append(_mouth_cat())
        # The tongue wags from one side to the other and pokes further out on the wink.
        tx, tl = (163, 28) if i == 0 else (139, 38)
        out.append(fill_path("M %d %d Q %d %d %d %d Q %d %d %d %d Z"
                             % (tx - 13, MOUTH_Y + 2, tx - 14, MOUTH_Y + tl, tx, MOUTH_Y + tl,
                                tx + 14, MOUTH_Y + tl, tx + 13, MOUTH_Y + 2),
                             WHITE, ' fill-opacity="0.65"'))
        out.append(_blush())
    elif i in (2, 3):  # shouting: thrilled
        k = 0 if i == 2 else 5
        out.append(stroke("M %d %d L %d %d L %d %d" % (EYE_L - 16, EYE_Y - 14 - k, EYE_L + 12,
                                                       EYE_Y, EYE_L - 16, EYE_Y + 14 + k), FEATURE))
        out.append(stroke("M %d %d L %d %d L %d %d" % (EYE_R + 16, EYE_Y - 14 - k, EYE_R - 12,
                                                       EYE_Y, EYE_R + 16, EYE_Y + 14 + k), FEATURE))
        out.append(_mouth_open(26 + k * 2, 20 + k * 3, -2))
        out.append(_blush(0.4))
    elif i in (4, 5, 6, 7):  # crying: tears run down in four steps
        out.append(_eye_arc(EYE_L, EYE_Y + 4, False))
        out.append(_eye_arc(EYE_R, EYE_Y + 4, False))
        out.append(stroke("M %d %d L %d %d" % (EYE_L - 10, EYE_Y - 24, EYE_L + 16, EYE_Y - 32), 8))
        out.append(stroke("M %d %d L %d %d" % (EYE_R + 10, EYE_Y - 24, EYE_R - 16, EYE_Y - 32), 8))
        wob = 4 if i % 2 else -4
        out.append(stroke("M 128 %d Q 139 %d 151 %d Q 163 %d 174 %d"
                          % (MOUTH_Y + 8, MOUTH_Y - 2 + wob, MOUTH_Y + 4, MOUTH_Y - 2 - wob,
                             MOUTH_Y + 8), 9))
        t = (i - 4) / 4.0
        for ex, side in ((EYE_L - 14, -1), (EYE_R + 14, 1)):
            for phase in (0.0, 0.5):
                p = (t + phase) % 1.0
                ty = EYE_Y + 16 + p * 58
                tx = ex + side * p * 8
                r = 7 + 3 * (1 - p)
                out.append(fill_path("M %s %s Q %s %s %s %s A %s %s 0 1 1 %s %s Q %s %s %s %s Z"
                                     % (f(tx), f(ty - 2.2 * r), f(tx + r * 0.35), f(ty - r),
                                        f(tx + r), f(ty), f(r), f(r), f(tx - r), f(ty),
                                        f(tx - r * 0.35), f(ty - r), f(tx), f(ty - 2.2 * r)),
                                     WHITE, ' fill-opacity="0.8"'))
    elif i in (8, 9):  # shock: the eyes pop and the mouth drops
        k = 0 if i == 8 else 3
        pop = 0 if i == 8 else 6
        for ex in (EYE_L, EYE_R):
            out.append('<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" '
                       'stroke-width="8"/>' % (ex, EYE_Y, 19 + pop, WHITE))
            out.append(circle(ex, EYE_Y, 7 - k / 2))
        out.append(ellipse(151, MOUTH_Y + 4 + pop * 2 / 3, 13 + k, 16 + pop * 1.5))
        out.append(stroke("M %d %d L %d %d" % (EYE_L - 18, EYE_Y - 40 - k, EYE_L + 14, EYE_Y - 36 - k),
                          8))
        out.append(stroke("M %d %d L %d %d" % (EYE_R + 18, EYE_Y - 40 - k, EYE_R - 14, EYE_Y - 36 - k),
                          8))
    elif i in (10, 11):  # blink
        if i == 10:
            out.append(_eyes_dot())
        else:
            out.append(_eye_arc(EYE_L, EYE_Y + 2, False, 17))
            out.append(_eye_arc(EYE_R, EYE_Y + 2, False, 17))
        out.append(_nose())
        out.append(_mouth_cat())
        out.append(_blush(0.22))
    elif i in (12, 13):  # idle: looks ahead, then glances up to one side
        if i == 12:
            out.append(_eyes_dot())
            out.append(_mouth_cat())
        else:
            out.append(_eyes_dot(11, -6))
            out.append(_mouth_cat(-1, 19, 6))
        out.append(_nose())
        out.append(_blush(0.22))
    elif i in (14, 15):  # eyebrow: impressed, one brow bobbing up and its eye widening
        # The brow's top stays on the head, which ends about 50 pixels from the top here.
        up = i == 15
        k = 13 if up else 0
        out.append(_eyes_dot(r_right=19 if up else 15))
        out.append(stroke("M %d %d L %d %d" % (EYE_L - 20, EYE_Y - 28, EYE_L + 18, EYE_Y - 28),
                          9))
        out.append(stroke("M %d %d Q %d %d %d %d" % (EYE_R - 21, EYE_Y - 27 - k, EYE_R,
                                                     EYE_Y - 42 - k, EYE_R + 21, EYE_Y - 31 - k), 9))
        out.append(_nose())
        out.append(stroke("M 128 %d Q 150 %d 176 %d" % (MOUTH_Y + 2, MOUTH_Y + 14,
                                                         MOUTH_Y - (14 if up else 4)), 9))
    elif i in (16, 17):  # sleepy
        for ex in (EYE_L, EYE_R):
            out.append(fill_path("M %d %d A 18 18 0 0 0 %d %d Z" % (ex - 18, EYE_Y + 2, ex + 18,
                                                                    EYE_Y + 2)))
            out.append(stroke("M %d %d L %d %d" % (ex - 21, EYE_Y + 2, ex + 21, EYE_Y + 2), 7))
        out.append(_nose())
        out.append(stroke("M 142 %d Q 151 %d 160 %d" % (MOUTH_Y + 4, MOUTH_Y + 11, MOUTH_Y + 4), 7))
        # A sleep bubble from the nose that swells with each breath: one face is shown
        # mirrored, and a round bubble reads the same either way (letters would not). It
        # stays on the head, where the face's colour shows under the dark palettes too.
        bx, by, br = (174, 133, 8) if i == 16 else (187, 150, 19)
        out.append('<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="5"/>'
                   % (bx, by, br, WHITE))
        if i == 17:
            out.append(stroke("M %s %s A %s %s 0 0 1 %s %s"
                              % (f(bx - br * 0.5), f(by - br * 0.45), f(br * 0.6), f(br * 0.6),
                                 f(bx + br * 0.1), f(by - br * 0.62)), 5))
    else:  # happy: bounces, eyes up and mouth wide on the second frame
        k = 0 if i == 18 else -7
        out.append(_eye_arc(EYE_L, EYE_Y + k, True))
        out.append(_eye_arc(EYE_R, EYE_Y + k, True))
        out.append(_mouth_open(28 if i == 18 else 33, 18 if i == 18 else 27, 0 if i == 18 else -2))
        out.append(_blush(0.4))
    return "".join(out)


def _head(kind):
    out = []
    if kind == "cat":
        for side in (-1, 1):
            bx = 151 + side * 98
            tip = 151 + side * 112
            out.append(stroke("M %d 96 L %d 18 L %d 62 Z" % (bx - side * 52, tip, bx + side * 26),
                              22))
            out.append(fill_path("M %d 96 L %d 18 L %d 62 Z" % (bx - side * 52, tip, bx + side * 26)))
            out.append(fill_path("M %d 84 L %d 38 L %d 66 Z" % (bx - side * 30, tip - side * 4,
                                                                bx + side * 10), SHADE2))
        out.append(ellipse(151, 136, 140, 90))
        # Cheek tufts.
        for side in (-1, 1):
            x0 = 151 + side * 132
            out.append(fill_path("M %d 130 L %d 152 L %d 160 L %d 178 L %d 186 Z"
                                 % (x0, x0 + side * 18, x0, x0 + side * 14, x0 - side * 20)))
        for k, dx in enumerate((-22, 0, 22)):
            out.append(stroke("M %d %d L %d %d" % (151 + dx, 52 + (k % 2) * -4, 151 + dx,
                                                   74 + (k % 2) * -4), 9, SHADE2))
    else:
        for side in (-1, 1):
            out.append(circle(151 + side * 100, 58, 44))
            out.append(circle(151 + side * 100, 60, 24, SHADE2))
        out.append(ellipse(151, 138, 140, 88))
        out.append(ellipse(151, 150, 52, 36, SHADE))
    return "".join(out)


# ---------------------------------------------------------------- arm

# The arm's frame is 1308 x 184. The game holds the paw's end against the tray piece's side,
# with the piece's centre about 60 pixels from the frame's top, and draws the arm behind the
# piece; in the window only the paw and the first few hundred pixels of the arm show.
ARM_WRIST_X = 150
ARM_GRIP_Y = 62


def _arm_centre(x):
    """The arm's centre line: level at the paw, sloping gently down to the shoulder."""
    t = max(0.0, (x - ARM_WRIST_X) / (1308.0 - ARM_WRIST_X))
    return ARM_GRIP_Y + 8 + 30 * t


def _arm_half(x):
    """Half the arm's thickness: slim at the wrist, swelling into the forearm."""
    t = max(0.0, min(1.0, (x - ARM_WRIST_X) / 520.0))
    return 30 + 30 * (1 - (1 - t) ** 2)


def _arm_path(x0, x1, grow=0.0):
    """The arm's outline from x0 to x1 with soft fur tufts along both edges."""
    step = 44
    xs = [x0 + k * step for k in range(int((x1 - x0) / step) + 1)] + [x1]
    top = ["M %s %s" % (f(x0), f(_arm_centre(x0) - _arm_half(x0) - grow))]
    for a, b in zip(xs, xs[1:]):
        m = (a + b) / 2
        top.append("Q %s %s %s %s" % (f(m), f(_arm_centre(m) - _arm_half(m) - grow - 5),
                                      f(b), f(_arm_centre(b) - _arm_half(b) - grow)))
    top.append("L %s %s" % (f(x1), f(_arm_centre(x1) + _arm_half(x1) + grow)))
    for a, b in zip(reversed(xs[1:]), reversed(xs[:-1])):
        m = (a + b) / 2
        top.append("Q %s %s %s %s" % (f(m), f(_arm_centre(m) + _arm_half(m) + grow + 5),
                                      f(b), f(_arm_centre(b) + _arm_half(b) + grow)))
    return " ".join(top) + " Z"


def _hand(i):
    """Arm reaching in from the right, paw at the left end; frame 0 grips, 1 rests."""
    out = []
    lip = 12
    # The arm, a shade under it, and its soft end tucked under the paw.
    out.append('<g transform="translate(0,%d)">%s</g>'
               % (lip, fill_path(_arm_path(ARM_WRIST_X - 40, 1330), SHADE)))
    out.append(fill_path(_arm_path(ARM_WRIST_X - 40, 1330)))
    # A knitted cuff, a little wider than the arm.
    cx0, cx1 = 340, 440
    mid = (cx0 + cx1) / 2
    half = _arm_half(mid) + 12
    c = _arm_centre(mid)
    out.append(rrect(cx0, c - half + lip, cx1 - cx0, 2 * half, 30, SHADE))
    out.append(rrect(cx0, c - half, cx1 - cx0, 2 * half, 30))
    for k in range(4):
        x = cx0 + 20 + k * 20
        out.append(stroke("M %d %s L %d %s" % (x, f(c - half + 12), x, f(c + half - 12)), 6, SHADE))
    y = ARM_GRIP_Y
    if i == 0:
        # Gripping: the paw squeezes up against the piece's side, toes pressed flat on it
        # and curled round its edges, the back of the paw towards us.
        out.append(ellipse(96, y + 6 + lip, 74, 58, SHADE))
        out.append(ellipse(96, y + 6, 74, 58))
        for dy, r in ((-40, 20), (-14, 23), (14, 23), (40, 20)):
            out.append(ellipse(24, y + dy, 24, r))
        for dy in (-27, 0, 27):
            out.append(stroke("M 8 %d Q 30 %d 50 %d" % (y + dy, y + dy + 2, y + dy), 5, SHADE2))
        # The knuckles bulge where the toes bend.
        out.append(stroke("M 58 %d Q 64 %d 58 %d" % (y - 40, y, y + 40), 5, SHADE))
    else:
        # Resting: the paw drops open, palm up, toes spread and clear of the piece (and of the
        # frame's top edge).
        py = y + 24
        out.append(ellipse(112, py + lip, 72, 58, SHADE))
        out.append(ellipse(112, py, 72, 58))
        for ang, r in ((-58, 21), (-20, 23), (20, 23), (58, 21)):
            a = math.radians(180 + ang)
            tx, ty = 112 + 82 * math.cos(a), py + 66 * math.sin(a)
            out.append(circle(tx, ty, r))
            out.append(circle(tx + 3, ty, r * 0.5, SHADE2))
        out.append(fill_path("M %s %s Q %s %s %s %s Q %s %s %s %s Q %s %s %s %s Z"
                             % (f(82), f(py - 4), f(100), f(py - 30), f(122), f(py - 4),
                                f(128), f(py + 26), f(102), f(py + 28),
                                f(78), f(py + 26), f(82), f(py - 4)), SHADE2))
    return "".join(out)


# ---------------------------------------------------------------- title mascot

BEAR_X = 448
HEAD_C = (448, 505)
HEAD_R = 196


def _record(i):
    cx, cy, r = 448, 735, 340
    out = [circle(cx, cy, r)]
    for k, rr in enumerate(range(r - 34, 140, -26)):
        out.append('<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="%d"/>'
                   % (cx, cy, rr, SHADE2 if k % 2 else SHADE, 5 if k % 2 else 4))
    # The glint turns with the beat.
    a0 = -50 if i == 0 else 10
    for da, rr in ((0, r - 40), (180, r - 60)):
        a1 = math.radians(a0 + da)
        a2 = math.radians(a0 + da + 28)
        out.append(stroke("M %s %s A %d %d 0 0 1 %s %s"
                          % (f(cx + rr * math.cos(a1)), f(cy + rr * math.sin(a1)), rr, rr,
                             f(cx + rr * math.cos(a2)), f(cy + rr * math.sin(a2))), 12, WHITE))
    out.append(circle(cx, cy, 118, SHADE3))
    out.append(circle(cx, cy, 104, SHADE))
    out.append(circle(cx, cy, 16, SHADE3))
    if i == 1:
        for nx, ny, s in ((110, 420, 1.0), (770, 380, 0.8)):
            out.append(_note(nx, ny, s))
    return "".join(out)


def _note(x, y, s):
    return ('<g transform="translate(%s,%s) scale(%s)">%s%s%s</g>'
            % (f(x), f(y), f(s), ellipse(0, 60, 24, 18, WHITE, ' transform="rotate(-20 0 60)"'),
               rrect(15, -10, 10, 72, 5), stroke("M 20 -8 Q 48 6 44 34", 10)))


def _body(i):
    # Drawn 55 pixels higher than its numbers say, to clear the title buttons below.
    return '<g transform="translate(0,-55)">%s</g>' % _body_at_rest_height(i)


def _body_at_rest_height(i):
    bob = 0 if i == 0 else -14
    out = []
    # Torso and legs.
    out.append(ellipse(448, 1010 + bob / 2, 236, 220))
    out.append(ellipse(448, 1060 + bob / 2, 140, 130, SHADE))
    for side in (-1, 1):
        out.append(ellipse(448 + side * 150, 1186, 92, 56))
        out.append(ellipse(448 + side * 150, 1192, 50, 30, SHADE))
        for k in (-1, 0, 1):
            out.append(circle(448 + side * 150 + k * 30, 1156, 11, SHADE))
    # Arms: at rest they hug the belly, on the beat they lift.
    for side in (-1, 1):
        if i == 0:
            d = "M %d 850 Q %d 960 %d 1040" % (448 + side * 200, 448 + side * 250, 448 + side * 150)
            paw = (448 + side * 140, 1040)
        else:
            d = "M %d 840 Q %d 760 %d 700" % (448 + side * 200, 448 + side * 300, 448 + side * 300)
            paw = (448 + side * 300, 690)
        out.append(stroke(d, 96))
        out.append(circle(paw[0], paw[1], 58))
        out.append(circle(paw[0], paw[1] + 8, 24, SHADE))
    return "".join(out)


def _headphone_outer():
    cx, cy = HEAD_C
    out = [stroke("M %d %d A 232 232 0 0 1 %d %d" % (cx - 232, cy + 10, cx + 232, cy + 10), 42)]
    for side in (-1, 1):
        out.append(rrect(cx + side * 214 - 56, cy - 40, 112, 190, 50))
    return "".join(out)


def _headphone_inner():
    cx, cy = HEAD_C
    out = []
    for side in (-1, 1):
        out.append(rrect(cx + side * 214 - 30 + side * 14, cy - 14, 40, 138, 20))
    out.append(stroke("M %d %d A 232 232 0 0 1 %d %d" % (cx - 190, cy - 120, cx - 90, cy - 214), 10))
    return "".join(out)


def _bear_head(i):
    cx, cy = HEAD_C
    out = []
    # Ears twitch on the beat.
    for side in (-1, 1):
        ex = cx + side * (150 if i == 0 else 162)
        ey = cy - 150 if i == 0 else cy - 160
        out.append(circle(ex, ey, 70))
        out.append(circle(ex, ey + 4, 38, SHADE2))
    out.append(ellipse(cx, cy, HEAD_R + 10, HEAD_R - 12))
    out.append(ellipse(cx, cy + 78, 92, 66, SHADE))
    return "".join(out)


def _bear_face():
    cx, cy = HEAD_C
    out = [_eye_arc_at(cx - 76, cy - 4), _eye_arc_at(cx + 76, cy - 4)]
    out.append(fill_path("M %d %d Q %d %d %d %d Q %d %d %d %d Q %d %d %d %d Z"
                         % (cx - 30, cy + 46, cx, cy + 36, cx + 30, cy + 46, cx + 24, cy + 70, cx,
                            cy + 74, cx - 24, cy + 70, cx - 30, cy + 46)))
    out.append(stroke("M %d %d Q %d %d %d %d Q %d %d %d %d"
                      % (cx - 44, cy + 96, cx - 22, cy + 122, cx, cy + 98, cx + 22, cy + 122,
                         cx + 44, cy + 96), 13))
    out.append(ellipse(cx - 132, cy + 64, 34, 18, WHITE, ' fill-opacity="0.35"'))
    out.append(ellipse(cx + 132, cy + 64, 34, 18, WHITE, ' fill-opacity="0.35"'))
    return "".join(out)


def _eye_arc_at(cx, cy):
    return stroke("M %d %d Q %d %d %d %d" % (cx - 34, cy + 10, cx, cy - 30, cx + 34, cy + 10), 20)


# ---------------------------------------------------------------- tutorial

T_CELL = 172
T_PIECE_R = 42
T_MARGIN = 7


def _t_piece(x, y, vertical, a, b, hole_digits=True, mask_id=None):
    """A piece in the tutorial picture: cells of T_CELL, numbers cut out as holes."""
    w = T_CELL if vertical else 2 * T_CELL
    h = 2 * T_CELL if vertical else T_CELL
    m = T_MARGIN
    out = [rrect(x + m, y + m + 10, w - 2 * m, h - 2 * m, T_PIECE_R, SHADE),
           rrect(x + m, y + m, w - 2 * m, h - 2 * m - 6, T_PIECE_R)]
    body = "".join(out)
    if not hole_digits:
        return body
    digits = _t_digits(x, y, vertical, a, b, "#000000")
    return ('<mask id="%s" maskUnits="userSpaceOnUse" x="-400" y="-400" width="2000" height="2000">'
            '<rect x="-400" y="-400" width="2000" height="2000" fill="#ffffff"/>%s</mask><g mask="url(#%s)">%s</g>'
            % (mask_id, digits, mask_id, body))


def _t_digits(x, y, vertical, a, b, fill=WHITE, which=(True, True)):
    c1 = (x + T_CELL / 2, y + T_CELL / 2)
    c2 = (x + T_CELL / 2, y + 1.5 * T_CELL) if vertical else (x + 1.5 * T_CELL, y + T_CELL / 2)
    out = []
    for (cx, cy), s, on in ((c1, a, which[0]), (c2, b, which[1])):
        if on:
            out.append(text(cx, cy + 50, str(s), 146, fill))
    return "".join(out)


def _paw_pointer(x, y, scale=1.0):
    """A tapping paw seen from above, toes toward what it taps."""
    return ('<g transform="translate(%s,%s) scale(%s)">%s%s%s%s%s</g>'
            % (f(x), f(y), f(scale), ellipse(0, 0, 62, 56), circle(-50, -62, 24), circle(-17, -80, 25),
               circle(19, -80, 25), circle(52, -62, 24)))


def _tap_rings(x, y):
    return "".join(stroke("M %s %s A %d %d 0 0 1 %s %s"
                          % (f(x + r * math.cos(math.radians(a0))), f(y + r * math.sin(math.radians(a0))),
                             r, r, f(x + r * math.cos(math.radians(a0 + 70))),
                             f(y + r * math.sin(math.radians(a0 + 70)))), 12)
                   for r, a0 in ((40, -125), (70, -125)))


# Vertical shift of each page, which centres its picture in the frame.
TUTORIAL_SHIFT = (60, 150, 170)


def _tutorial(page, layer):
    return '<g transform="translate(0,%d)">%s</g>' % (TUTORIAL_SHIFT[page],
                                                      _tutorial_page(page, layer))


def _tutorial_page(page, layer):
    """layer 0 is drawn in the number colour, layer 1 over it in the highlight colour."""
    out = []
    cx = 1132 / 2
    if page == 0:
        # A vertical 3 over 6 on the board; a horizontal 4 | 1 arrives beside it.
        vx, vy = cx - 1.5 * T_CELL - 20, 150
        hx, hy = vx + T_CELL, vy
        if layer == 0:
            out.append(_t_piece(vx, vy, True, 3, 6, mask_id="m0a"))
            out.append(_t_piece(hx, hy, False, 4, 1, mask_id="m0b"))
            # Where it came from: a dashed ghost and an arrow.
            gx, gy = hx + 60, vy + 2 * T_CELL + 170
            out.append('<rect x="%s" y="%s" width="%d" height="%d" rx="%d" fill="none" '
                       'stroke="%s" stroke-width="10" stroke-dasharray="26 22" '
                       'stroke-linecap="round" stroke-opacity="0.7"/>'
                       % (f(gx + T_MARGIN), f(gy + T_MARGIN), 2 * T_CELL - 2 * T_MARGIN,
                          T_CELL - 2 * T_MARGIN, T_PIECE_R, WHITE))
            out.append(stroke("M %s %s Q %s %s %s %s" % (f(gx + 150), f(gy - 16), f(gx + 300),
                                                         f(gy - 120), f(hx + 200), f(hy + 176)), 14))
            ax, ay = hx + 200, hy + 176
            out.append(stroke("M %s %s L %s %s L %s %s" % (f(ax - 40), f(ay + 26), f(ax), f(ay),
                                                           f(ax + 22), f(ay + 44)), 14))
        else:
            out.append(_t_digits(vx, vy, True, 3, 6, WHITE, (True, False)))
            out.append(_t_digits(hx, hy, False, 4, 1, WHITE, (True, False)))
            out.append(star(vx + T_CELL, vy + 40, 30, rot=0))
            out.append(star(vx + T_CELL + 4, vy + T_CELL - 36, 20, rot=20))
    elif page == 1:
        # A 5 over 2 with a 4 to its left and a 3 to its right: both ends match.
        px, py = cx - T_CELL / 2, 120
        if layer == 0:
            out.append(_t_piece(px - T_CELL, py, True, 4, 8, mask_id="m1a"))
            out.append(_t_piece(px + T_CELL, py + T_CELL, True, 3, 9, mask_id="m1b"))
            out.append(_paw_pointer(px + T_CELL / 2, py + 2 * T_CELL + 200, 1.0))
        else:
            out.append(_t_piece(px, py, True, 5, 2, mask_id="m1c"))
            out.append(_t_digits(px - T_CELL, py, True, 4, 8, WHITE, (True, False)))
            out.append(_t_digits(px + T_CELL, py + T_CELL, True, 3, 9, WHITE, (True, False)))
            out.append(_tap_rings(px + T_CELL / 2, py + 2 * T_CELL + 95))
    else:
        # Three matched pieces cleared at once, scoring 3 x 3.
        bx, by = cx - 1.5 * T_CELL - 120, 150
        if layer == 0:
            for k, (sx, sy, r) in enumerate(((bx - 70, by + 40, 34), (bx + 3 * T_CELL + 40, by - 30, 28),
                                              (bx + 40, by + 2 * T_CELL + 60, 24),
                                              (bx + 2 * T_CELL + 90, by + 2 * T_CELL + 40, 30))):
                out.append(star(sx, sy, r, rot=k * 12, extra=' fill-opacity="0.8"'))
        else:
            out.append(_t_piece(bx, by, True, 2, 3, mask_id="m2a"))
            out.append(_t_piece(bx + T_CELL, by, False, 1, 2, mask_id="m2b"))
            out.append(_t_piece(bx + T_CELL, by + T_CELL, False, 4, 3, mask_id="m2c"))
            out.append(text(bx + 3 * T_CELL + 170, by + 1.2 * T_CELL, "+9", 190))
            out.append(text(bx + 3 * T_CELL + 170, by + 1.2 * T_CELL + 110, "3 combo", 84))
    return "".join(out)


# ---------------------------------------------------------------- dispatch

def draw(name, fw, fh, frames, cols):
    if name == "piece_vertical":
        return strip(lambda i: _piece_frame(i, fw, fh, True), fw, fh, frames, cols)
    if name == "piece_horizontal":
        return strip(lambda i: _piece_frame(i, fw, fh, False), fw, fh, frames, cols)
    if name == "shine_vertical":
        return _shine(fw, fh, frames, cols, True)
    if name == "shine_horizontal":
        return _shine(fw, fh, frames, cols, False)
    if name == "piece_clear":
        return strip(lambda i: _clear_frame(i, fw, fh), fw, fh, frames, cols)
    if name == "faces":
        return strip(_face, fw, fh, frames, cols)
    if name == "head_cat":
        return _head("cat")
    if name == "head_bear":
        return _head("bear")
    if name == "hand":
        # The resting paw's toes reach the top of its frame, right under the gripping paw.
        return strip(_hand, fw, fh, frames, cols, pad=FRAME_PAD)
    if name == "bear_record":
        return strip(_record, fw, fh, frames, cols)
    if name == "bear_body":
        return strip(_body, fw, fh, frames, cols)
    if name == "bear_head":
        return strip(_bear_head, fw, fh, frames, cols)
    if name == "bear_headphone_outer":
        return _headphone_outer()
    if name == "bear_headphone_inner":
        return _headphone_inner()
    if name == "bear_face":
        return _bear_face()
    if name == "tutorial_base":
        return strip(lambda i: _tutorial(i, 0), fw, fh, frames, cols)
    if name == "tutorial_highlight":
        return strip(lambda i: _tutorial(i, 1), fw, fh, frames, cols)
    raise KeyError("no drawing named %s" % name)
