<?xml version="1.0" encoding="UTF-8"?>
<!-- Shows a projection catalogue as HTML tables when the file is opened in a browser. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>

  <xsl:template match="/*">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <style>table { border-collapse: collapse; margin-bottom: 2em } td, th { border: 1px solid #999; padding: 2px 6px }</style>
      </head>
      <body>
        <xsl:apply-templates select="projections|ellipsoids|datums|units|areas|calc_modes"/>
      </body>
    </html>
  </xsl:template>

  <!-- One table per section: a column per attribute of its first row. -->
  <xsl:template match="projections|ellipsoids|datums|units|areas|calc_modes">
    <h2><xsl:value-of select="name()"/></h2>
    <table>
      <tr>
        <xsl:for-each select="*[1]/@*">
          <th><xsl:value-of select="name()"/></th>
        </xsl:for-each>
      </tr>
      <xsl:for-each select="*">
        <tr>
          <xsl:for-each select="@*">
            <td><xsl:value-of select="."/></td>
          </xsl:for-each>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
