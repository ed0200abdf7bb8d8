#!/usr/bin/python3
"""Writes a statement-like PDF with reportlab, a producer other than ours.

It exercises what moves character boxes: several standard fonts and sizes,
character and word spacing, horizontal scaling, rise, a form XObject, a
translated and scaled coordinate system, and an embedded TrueType font when
DejaVu Sans is installed.

Usage: reportlab-sample.py OUT.pdf
"""
import os
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main():
    out = sys.argv[1]
    c = canvas.Canvas(out, pagesize=letter)
    c.setFont("Helvetica-Bold", 14)
    c.drawString(40, 740, "ESTADO DE CUENTA")
    c.setFont("Helvetica", 9)
    c.drawString(40, 720, "Periodo: 01/ENE/2024 al 31/ENE/2024")
    c.drawRightString(570, 720, "Saldo anterior $12,345.67")
    c.setFont("Times-Roman", 10)
    for i in range(12):
        y = 690 - 14 * i
        c.drawString(40, y, "%02d/ENE" % (i + 1))
        c.drawString(100, y, "DEPOSITO SPEI REF %07d" % (i * 7919))
        c.drawRightString(470, y, "%d,%03d.%02d" % (i + 1, i * 37 % 1000, i * 13 % 100))
    t = c.beginText(40, 480)
    t.setFont("Courier", 8)
    t.setCharSpace(0.7)
    t.textLine("Espaciado entre letras")
    t.setCharSpace(0)
    t.setWordSpace(4)
    t.textLine("Espaciado entre palabras")
    t.setWordSpace(0)
    t.setHorizScale(80)
    t.textLine("Escala horizontal 80")
    t.setHorizScale(100)
    t.setRise(3)
    t.textOut("Elevado")
    t.setRise(0)
    c.drawText(t)
    c.beginForm("pie")
    c.setFont("Helvetica-Oblique", 7)
    c.drawString(40, 60, "Pie de pagina en un formulario")
    c.endForm()
    c.doForm("pie")
    c.saveState()
    c.translate(300, 300)
    c.scale(1.5, 1.5)
    c.setFont("Helvetica", 8)
    c.drawString(0, 0, "Texto escalado")
    c.restoreState()
    if os.path.exists(DEJAVU):
        pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU))
        c.setFont("DejaVuSans", 9)
        c.drawString(40, 400, "Fuente incrustada: Depósito Año Ñandú")
    c.showPage()
    c.setPageSize((400, 300))
    c.setFont("Helvetica", 12)
    c.drawString(20, 250, "Segunda hoja, otro tamaño")
    c.showPage()
    c.save()
    return 0


if __name__ == "__main__":
    sys.exit(main())
