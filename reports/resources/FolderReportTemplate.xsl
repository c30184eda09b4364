<?xml version="1.0" encoding="UTF-8"?>
<!-- The shooting-day report: the report header, the production and the statistics blocks that
     the report's visible information names (all of them when it names none). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="%_PATH-TO-SHARED-XSL_%"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="/Folder/reportName"/> - <xsl:value-of select="/Folder/name"/></title>
        <xsl:call-template name="styleSheets"/>
        <link rel="stylesheet" type="text/css" href="sharedClipFolderReportStyles.css"/>
        <link rel="stylesheet" type="text/css" media="print" href="print.css"/>
      </head>
      <body class="folderReport">
        <!-- <xsl:call-template name="pageHeader" /> -->
        <xsl:call-template name="reportHeader">
          <xsl:with-param name="subtitle" select="/Folder/name"/>
        </xsl:call-template>
        <xsl:call-template name="productionInfo"/>
        <xsl:variable name="visible" select="/Folder/visibleInformation/*"/>
        <xsl:choose>
          <xsl:when test="$visible">
            <xsl:for-each select="$visible">
              <xsl:variable name="id" select="local-name()"/>
              <xsl:apply-templates select="/Folder/stats[@id = $id][stat]" mode="table"/>
            </xsl:for-each>
          </xsl:when>
          <xsl:otherwise>
            <xsl:apply-templates select="/Folder/stats[stat]" mode="table"/>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="reportFooter"/>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
