<?xml version="1.0" encoding="UTF-8"?>
<!-- The volume report: the report header, the volume's capacities, the summary of its listed
     files and their folder tree, with the checksum and copy-task columns that the report's
     visible information names. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="%_PATH-TO-SHARED-XSL_%"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:variable name="visible" select="/Volume/visibleInformation"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="/Volume/reportName"/> - <xsl:value-of select="/Volume/label"/></title>
        <xsl:call-template name="styleSheets"/>
        <link rel="stylesheet" type="text/css" media="print" href="print.css"/>
      </head>
      <body class="volumeReport">
        <!-- <xsl:call-template name="pageHeader" /> -->
        <xsl:call-template name="reportHeader">
          <xsl:with-param name="subtitle" select="/Volume/label"/>
        </xsl:call-template>
        <xsl:call-template name="productionInfo"/>
        <table class="capacities">
          <tr><th>Volume</th><td class="volumeLabel"><xsl:value-of select="/Volume/label"/></td></tr>
          <tr><th>Disk UUID</th><td><xsl:value-of select="/Volume/diskUuid"/></td></tr>
          <tr><th>Mount Path</th><td><xsl:value-of select="/Volume/mountPath"/></td></tr>
          <tr><th>Capacity</th><td class="totalCapacity"><xsl:value-of select="/Volume/totalCapacityHumanReadable"/></td></tr>
          <tr><th>Used</th><td class="usedCapacity"><xsl:value-of select="/Volume/usedCapacityHumanReadable"/></td></tr>
          <tr><th>Free</th><td class="freeCapacity"><xsl:value-of select="/Volume/freeCapacityHumanReadable"/></td></tr>
          <xsl:if test="string(/Volume/comment)">
            <tr><th>Comment</th><td><xsl:value-of select="/Volume/comment"/></td></tr>
          </xsl:if>
        </table>
        <xsl:apply-templates select="/Volume/stats[@id = 'resourcesSummary'][stat]" mode="table"/>
        <div class="pathStats">
          <h3>Files</h3>
          <table class="paths">
            <tr>
              <th class="name">Name</th><th class="size">Size</th>
              <xsl:if test="$visible/md5"><th class="md5">MD5</th></xsl:if>
              <xsl:if test="$visible/sha1"><th class="sha1">SHA1</th></xsl:if>
              <xsl:if test="$visible/sourceTask"><th class="sourceTask">Clip Origin</th></xsl:if>
              <xsl:if test="$visible/destinationTasks"><th class="destinationTasks">Copy Destinations</th></xsl:if>
            </tr>
            <xsl:apply-templates select="/Volume/stats[@id = 'pathStats']/stat">
              <xsl:with-param name="depth" select="0"/>
            </xsl:apply-templates>
          </table>
        </div>
        <xsl:call-template name="reportFooter"/>
      </body>
    </html>
  </xsl:template>

  <!-- A folder row followed by its contents, or a file row. -->
  <xsl:template match="stat | contents">
    <xsl:param name="depth"/>
    <tr class="{concat(substring('folder', 1, 6 * boolean(contents)), substring('file', 1, 4 * not(contents)))}">
      <td class="name" style="padding-left: {$depth * 12 + 2}px">
        <xsl:if test="contents"><img class="outline" src="img/outline_arrow.png" alt=""/><xsl:text> </xsl:text></xsl:if>
        <xsl:value-of select="name"/>
      </td>
      <td class="size"><xsl:value-of select="size"/></td>
      <xsl:if test="$visible/md5"><td class="md5"><xsl:value-of select="md5"/></td></xsl:if>
      <xsl:if test="$visible/sha1"><td class="sha1"><xsl:value-of select="sha1"/></td></xsl:if>
      <xsl:if test="$visible/sourceTask">
        <td class="sourceTask">
          <xsl:for-each select="stats[@id = 'sourceTask']">
            <img class="status" src="{statusIconURL}" alt=""/><xsl:text> </xsl:text><xsl:value-of select="sourcePath"/>
          </xsl:for-each>
        </td>
      </xsl:if>
      <xsl:if test="$visible/destinationTasks">
        <td class="destinationTasks">
          <xsl:for-each select="stats[@id = 'destinationTasks']/task">
            <div><img class="status" src="{statusIconURL}" alt=""/><xsl:text> </xsl:text>
              <xsl:call-template name="lines"><xsl:with-param name="text" select="sourcePath"/></xsl:call-template>
            </div>
          </xsl:for-each>
        </td>
      </xsl:if>
    </tr>
    <xsl:apply-templates select="contents">
      <xsl:with-param name="depth" select="$depth + 1"/>
    </xsl:apply-templates>
  </xsl:template>
</xsl:stylesheet>
