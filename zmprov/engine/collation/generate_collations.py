#!/usr/bin/env python3
"""Writes builtin_collations.cpp: the 29 built-in collation records.

Run by hand after a change, from this folder:
    python3 generate_collations.py && clang-format -i builtin_collations.cpp
Code pages come from the standard codecs, case, classes and base letters from unicodedata.
"""

import codecs
import unicodedata

WHITE, DIGIT, LETTER = 0x80, 0x40, 0x20

# name, codec (None: ASCII only), charset number, kind, alphabet or None
#   kind: "latin1" accents ignored; "accents" accented letters after their base letter;
#         "binary" identity weights; "asian" identity weights with ASCII case folded.
COLLATIONS = [
    ("1250LATIN2", "cp1250", 1250, "accents", None),
    ("1250POL", "cp1250", 1250, "accents", "aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż"),
    ("1251CYR", "cp1251", 1251, "accents", None),
    ("1252LATIN1", "cp1252", 1252, "latin1", None),
    ("1252LT1ACC", "cp1252", 1252, "accents", None),
    ("1252NOR", "cp1252", 1252, "accents", "abcdefghijklmnopqrstuvwxyzæøå"),
    ("1252SPA", "cp1252", 1252, "accents", "abcdefghijklmnñopqrstuvwxyz"),
    ("1252SWEFIN", "cp1252", 1252, "accents", "abcdefghijklmnopqrstuvwxyzåäö"),
    ("1253ELL", "cp1253", 1253, "accents", None),
    ("1254TRK", "cp1254", 1254, "accents", "abcçdefgğhıijklmnoöpqrsştuüvwxyz"),
    ("1254TRKALT", "cp1254", 1254, "accents", "abcçdefgğhıijklmnoöpqrsştuüvwxyz"),
    ("1255HEB", "cp1255", 1255, "accents", None),
    ("1256ARA", "cp1256", 1256, "accents", None),
    ("1257LIT", "cp1257", 1257, "accents", "aąbcčdeęėfghiįyjklmnopqrsštuųūvwxzž"),
    ("874THAIBIN", "cp874", 874, "binary", None),
    ("932JPN", "cp932", 932, "asian", None),
    ("936ZHO", "gbk", 936, "asian", None),
    ("949KOR", "cp949", 949, "asian", None),
    ("950ZHO_HK", "big5hkscs", 950, "asian", None),
    ("950ZHO_TW", "cp950", 950, "asian", None),
    ("EUC_CHINA", None, 1, "asian", None),
    ("EUC_JAPAN", None, 2, "asian", None),
    ("EUC_KOREA", None, 3, "asian", None),
    ("EUC_TAIWAN", None, 4, "asian", None),
    ("ISO1LATIN1", "latin_1", 5, "accents", None),
    ("ISO9LATIN1", "iso8859_15", 6, "accents", None),
    ("ISO_1", "latin_1", 7, "accents", None),
    ("ISO_BINENG", "latin_1", 8, "binary", None),
    ("UTF8BIN", None, 65532, "binary", None),
]

# Bytes that begin a multi-byte character, with the number of bytes that follow.
def lead_bytes(name):
    leads = {}
    if name == "932JPN":
        for b in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
            leads[b] = 1
    elif name in ("936ZHO", "949KOR", "950ZHO_HK", "950ZHO_TW"):
        for b in range(0x81, 0xFF):
            leads[b] = 1
    elif name.startswith("EUC_"):
        for b in range(0xA1, 0xFF):
            leads[b] = 1
        if name == "EUC_CHINA":
            leads[0x8E] = 1
            leads[0x8F] = 1
        elif name == "EUC_JAPAN":
            leads[0x8E] = 1
            leads[0x8F] = 2
        elif name == "EUC_TAIWAN":
            leads[0x8E] = 3
    elif name == "UTF8BIN":
        for b in range(0xC2, 0xE0):
            leads[b] = 1
        for b in range(0xE0, 0xF0):
            leads[b] = 2
        for b in range(0xF0, 0xF5):
            leads[b] = 3
    return leads

# Latin letters that do not decompose: (base, after) places them as a variant of the base letter,
# or (base, None) as a letter of its own just after the base.
VARIANT = {"ø": "o", "ð": "d", "ł": "l", "đ": "d", "ı": "i", "ħ": "h", "ŧ": "t"}
AFTER = {"ß": "s", "æ": "a", "œ": "o", "þ": "z", "ĸ": "k"}
SWEFIN_VARIANT = {"æ": "ä", "ø": "ö", "ü": "y"}
NOR_VARIANT = {"ä": "æ", "ö": "ø", "ü": "y"}

# Fixed weights that stored databases and callers rely on: the first letter's weight.
LETTER_START = {"1252LATIN1": 130, "1252LT1ACC": 133}
# Characters that share the weight of another to keep the letters at their fixed weight.
SHARED = {"\u00ad": "-"}


def decode_byte(codec, b):
    if b < 0x80:
        return chr(b)
    if codec is None:
        return None
    try:
        text = bytes([b]).decode(codec)
    except UnicodeDecodeError:
        return None
    return text if len(text) == 1 else None


def encode_char(codec, ch):
    if ch is None or len(ch) != 1:
        return None
    if ord(ch) < 0x80:
        return ord(ch)
    if codec is None:
        return None
    try:
        data = ch.encode(codec)
    except UnicodeEncodeError:
        return None
    return data[0] if len(data) == 1 else None


def is_letter(ch):
    return ch is not None and ch != "_" and unicodedata.category(ch) in ("Lu", "Ll", "Lt", "Lo")


def case_tables(name, codec, chars):
    lower = list(range(256))
    upper = list(range(256))
    for b, ch in enumerate(chars):
        if ch is None or (codec is None and b >= 0x80):
            continue
        lo, up = ch.lower(), ch.upper()
        if name == "1254TRK":
            lo = {"I": "ı", "İ": "i"}.get(ch, lo)
            up = {"i": "İ", "ı": "I"}.get(ch, up)
        if name == "1254TRKALT":
            lo = {"İ": "i"}.get(ch, lo)
        lb, ub = encode_char(codec, lo), encode_char(codec, up)
        if lb is not None:
            lower[b] = lb
        if ub is not None:
            upper[b] = ub
    return lower, upper


def letter_key(name, alphabet, ch, accents):
    """(position, accent marks) of a lower-case letter."""
    variants = {}
    if name == "1252SWEFIN":
        variants = SWEFIN_VARIANT
    elif name == "1252NOR":
        variants = NOR_VARIANT
    if alphabet and ch in alphabet:
        return (alphabet.index(ch) * 2, "")
    if ch in variants and alphabet:
        return (alphabet.index(variants[ch]) * 2, "\uffff" + ch)
    base, marks = ch, ""
    decomposed = unicodedata.normalize("NFD", ch)
    if len(decomposed) > 1 and unicodedata.category(decomposed[0]).startswith("L"):
        base, marks = decomposed[0], decomposed[1:]
    elif ch in VARIANT:
        base, marks = VARIANT[ch], "\uffff" + ch
    elif ch in AFTER and not accents:
        base = AFTER[ch]
    elif ch in AFTER:
        base = AFTER[ch]
        order = "abcdefghijklmnopqrstuvwxyz"
        if alphabet and base in alphabet:
            return (alphabet.index(base) * 2 + 1, "")
        return (order.index(base) * 2 + 1, "")
    else:
        folded = unicodedata.normalize("NFKD", ch)
        if folded and "a" <= folded[0] <= "z" and folded != ch:
            base, marks = folded[0], ""  # ordinal indicators weigh as their letter
    if not accents:
        marks = ""
    if alphabet and base in alphabet:
        return (alphabet.index(base) * 2, marks)
    if "a" <= base <= "z":
        return ((ord(base) - ord("a")) * 2, marks)
    return (1000 + ord(base), marks)


def weights(name, codec, kind, alphabet, chars, lower, leads):
    if kind in ("binary", "asian"):
        sort = list(range(256))
        no_case = list(range(256))
        for b in range(256):
            if b < 0x80 or kind == "binary":
                no_case[b] = lower[b] if (b < 0x80 or codec is not None) else b
        if kind == "asian":
            for b in range(ord("A"), ord("Z") + 1):
                no_case[b] = b + 32
        return sort, no_case
    accents = kind != "latin1"
    keys_case, keys_nocase = {}, {}
    for b in range(256):
        ch = chars[b]
        if is_letter(ch):
            lo = chars[lower[b]] or ch
            if lo == ch and ch.lower() != ch and len(ch.lower()) == 1:
                lo = ch.lower()
            position, marks = letter_key(name, alphabet, lo, accents)
            case_rank = 0 if lower[b] == b and ch == lo else 1
            keys_case[b] = (1, position, marks, case_rank)
            keys_nocase[b] = (1, position, marks)
        else:
            ch = SHARED.get(ch, ch)
            point = ord(ch) if ch is not None else b
            # Unassigned bytes share one weight after every other character.
            rank = (0, 0 if b == 0 else (2 if ch is None else 1), 0 if ch is None else point)
            keys_case[b] = rank
            keys_nocase[b] = rank
    return rank_keys(name, keys_case), rank_keys(name, keys_nocase)


def rank_keys(name, keys):
    distinct = sorted(set(keys.values()))
    non_letters = [k for k in distinct if k[0] == 0]
    letters = [k for k in distinct if k[0] == 1]
    start = LETTER_START.get(name, len(non_letters))
    assert len(non_letters) <= start, (name, len(non_letters))
    assert start + len(letters) <= 256, name
    weight = {k: i for i, k in enumerate(non_letters)}
    weight.update({k: start + i for i, k in enumerate(letters)})
    return [weight[keys[b]] for b in range(256)]


def classes(codec, chars, leads):
    result = []
    for b in range(256):
        ch = chars[b]
        value = 0
        if b in leads:
            value = LETTER | leads[b]
        elif ch is not None and (b < 0x80 or codec is not None):
            if ch in "\t\n\v\f\r ":
                value = WHITE
            elif "0" <= ch <= "9":
                value = DIGIT
            elif is_letter(ch):
                value = LETTER
        result.append(value)
    return result


def code_points(chars, leads, codec):
    points = []
    for b in range(0x80, 0x100):
        ch = chars[b] if codec is not None and b not in leads else None
        if ch is not None:
            points.append((ord(ch), b))
        elif b < 0xA0:
            points.append((b, b))
        else:
            points.append((0xE000 + b, b))
    assert len(set(p for p, _ in points)) == 128
    points.sort()
    byte_map = [b for _, b in points] + [0] * 128
    for i, (_, b) in enumerate(points):
        byte_map[b] = i
    return [p for p, _ in points], byte_map


def record(entry):
    name, codec, number, kind, alphabet = entry
    leads = lead_bytes(name)
    chars = [decode_byte(codec, b) if b not in leads else None for b in range(256)]
    lower, upper = case_tables(name, codec, chars)
    sort, no_case = weights(name, codec, kind, alphabet, chars, lower, leads)
    points, byte_map = code_points(chars, leads, codec)
    return {
        "name": name,
        "sort": sort,
        "no_case": no_case,
        "lower": lower,
        "upper": upper,
        "class": classes(codec, chars, leads),
        "points": points,
        "byte_map": byte_map,
        "number": number,
        "reserved2": 65535 if name == "UTF8BIN" else 0,
    }


def table(values, per_line=16, width=3):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("       " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "{{\n" + "\n".join(lines) + "\n     }}"


def main():
    out = [
        "// Generated by generate_collations.py from the standard code pages; do not edit.",
        "#include \"zmprov/engine/collation/collation_record.h\"",
        "",
        "namespace zm {",
        "namespace {",
        "",
        "const std::array<CollationRecord, kBuiltinCollationCount> kCollations = {{",
    ]
    for entry in sorted(COLLATIONS, key=lambda e: e[0]):
        r = record(entry)
        name_chars = ", ".join("'%s'" % c for c in r["name"])
        out.append("    // %s" % r["name"])
        out.append("    {0,")
        for field in ("sort", "no_case", "lower", "upper", "class", "points", "byte_map"):
            out.append("     " + table(r[field], 16 if field != "points" else 12) + ",")
        out.append("     %d, %d, {{%s}}}," % (r["number"], r["reserved2"], name_chars))
    out += [
        "}};",
        "",
        "}  // namespace",
        "",
        "const std::array<CollationRecord, kBuiltinCollationCount>& BuiltinCollations() {",
        "  return kCollations;",
        "}",
        "",
        "}  // namespace zm",
        "",
    ]
    with open("builtin_collations.cpp", "w", encoding="ascii") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
