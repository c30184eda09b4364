<?xml version="1.0" encoding="UTF-8"?>
<!-- The clip report: the report header, the production, the summary of the listed versions and
     one table row per version in the report's order, one column per header of the visible
     information (its element name the key path, its text the title). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="%_PATH-TO-SHARED-XSL_%"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:variable name="columns" select="/Folder/visibleInformation/*"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="/Folder/reportName"/> - <xsl:value-of select="/Folder/name"/></title>
        <xsl:call-template name="styleSheets"/>
        <link rel="stylesheet" type="text/css" href="sharedClipFolderReportStyles.css"/>
        <link rel="stylesheet" type="text/css" media="print" href="print.css"/>
      </head>
      <body class="clipReport">
        <!-- <xsl:call-template name="pageHeader" /> -->
        <xsl:call-template name="reportHeader">
          <xsl:with-param name="subtitle" select="/Folder/name"/>
        </xsl:call-template>
        <xsl:call-template name="productionInfo"/>
        <xsl:apply-templates select="/Folder/stats[@id = 'versionsSummary'][stat]" mode="table"/>
        <table class="clips">
          <thead>
            <tr>
              <xsl:for-each select="$columns">
                <th class="{local-name()}"><xsl:value-of select="."/></th>
              </xsl:for-each>
            </tr>
          </thead>
          <tbody>
            <xsl:for-each select="/Folder/versionsDependingOnShowingResiduals/*[@id]">
              <xsl:variable name="version" select="."/>
              <tr class="version">
                <xsl:for-each select="$columns">
                  <td class="{local-name()}">
                    <xsl:call-template name="valueForKeyPath">
                      <xsl:with-param name="node" select="$version"/>
                      <xsl:with-param name="path" select="local-name()"/>
                    </xsl:call-template>
                  </td>
                </xsl:for-each>
              </tr>
            </xsl:for-each>
          </tbody>
        </table>
        <xsl:call-template name="reportFooter"/>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
