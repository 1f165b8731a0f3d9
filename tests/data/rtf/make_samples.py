#!/usr/bin/env python3
"""Writes the rich-text samples of this folder the way a Windows rich edit of the
time streams them out (code page 1251 header, Cyrillic font table, \\'hh letters)."""
import struct
import zlib


def png(width, height):
    # A small picture: a blue frame around a red field with a white diagonal.
    rows = b""
    for y in range(height):
        row = b"\x00"
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                row += b"\x00\x00\xff"
            elif x == y:
                row += b"\xff\xff\xff"
            else:
                row += b"\xdd\x22\x22"
        rows += row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def cyr(text):
    out = ""
    for ch in text:
        b = ch.encode("cp1251")
        out += ch if b[0] < 0x80 else "\\'%02x" % b[0]
    return out


HEAD = ("{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl"
        "{\\f0\\fnil\\fcharset204 Times New Roman;}{\\f1\\fswiss\\fcharset204 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\*\\generator Msftedit 5.41.15.1507;}")


def hexlines(data):
    h = data.hex()
    return "\r\n".join(h[i:i + 128] for i in range(0, len(h), 128))


def write(name, body):
    with open(name, "wb") as f:
        f.write((HEAD + body + "}\r\n").encode("ascii") + b"\x00")


write("question.rtf",
      "\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs28 " + cyr("Вопрос 1") + "\\b0\\par\r\n"
      "\\pard\\fs24 " + cyr("Какой город является столицей ") + "\\cf1\\b " + cyr("России") +
      "\\cf0\\b0 ?\\par\r\n"
      "\\pard\\li360\\fi-360\\i " + cyr("Выберите один вариант ответа.") + "\\i0\\par\r\n")

write("table.rtf",
      "\\viewkind4\\uc1\\pard\\f1\\fs20 " + cyr("Сравните величины:") + "\\par\r\n"
      "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx4000\\cellx6000\r\n"
      "\\pard\\intbl\\b " + cyr("Величина") + "\\cell " + cyr("Единица") + "\\cell " +
      cyr("Обозначение") + "\\b0\\cell\\row\r\n"
      "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx4000\\cellx6000\r\n"
      "\\pard\\intbl " + cyr("Сила") + "\\cell " + cyr("ньютон") + "\\cell " + cyr("Н") +
      "\\cell\\row\r\n"
      "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx4000\\cellx6000\r\n"
      "\\pard\\intbl " + cyr("Масса") + "\\cell " + cyr("килограмм") + "\\cell " + cyr("кг") +
      "\\cell\\row\r\n"
      "\\pard " + cyr("Конец таблицы.") + "\\par\r\n")

pic = png(24, 16)
write("picture.rtf",
      "\\viewkind4\\uc1\\pard\\f0\\fs24 " + cyr("Рисунок ниже:") + "\\par\r\n"
      "\\pard\\qc{\\pict\\pngblip\\picw24\\pich16\\picwgoal720\\pichgoal480\r\n" +
      hexlines(pic) + "}\\par\r\n"
      "\\pard " + cyr("Метафайл:") + " {\\pict\\wmetafile8\\picw2540\\pich1270"
      "\\picwgoal1440\\pichgoal720\r\n0100090000030000000000000000000000\r\n}\\par\r\n")

# A mixed document, and the same cut short in the middle of a picture.
mixed = ("\\viewkind4\\uc1\\pard\\sa120\\f0\\fs24 " + cyr("Смешанный документ: ") +
         "\\u8364?\\u8805? {\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}"
         "{\\fldrslt " + cyr("ссылка") + "}}\\par\r\n"
         "\\pard\\qr\\strike " + cyr("зачёркнуто") + "\\strike0  x\\super 2\\nosupersub\\par\r\n"
         "\\trowd\\cellx3000\\cellx6000\\pard\\intbl " + cyr("левая") + "\\cell " +
         cyr("правая") + "\\cell\\row\r\n"
         "\\pard{\\pict\\pngblip\\picw24\\pich16\r\n" + hexlines(pic) + "}\\par\r\n")
write("mixed.rtf", mixed)
whole = (HEAD + mixed + "}\r\n").encode("ascii")
with open("truncated.rtf", "wb") as f:
    f.write(whole[:whole.index(b"pngblip") + 200])
