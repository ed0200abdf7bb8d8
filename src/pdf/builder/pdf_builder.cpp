// Statement fixtures: PDFs made in code with MuPDF's writer.
