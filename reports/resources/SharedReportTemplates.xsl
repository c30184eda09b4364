<?xml version="1.0" encoding="UTF-8"?>
<!-- The templates every report shares: the page header of saved HTML, the report header with the
     project, the report's name and date and the logos, the production block, the statistics
     tables, and the key-path lookup of the clip report's columns. User texts are always written
     as text; only the report's own star character references are written unescaped. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <!-- Shown only in saved HTML: print and PDF stamp their own header. -->
  <xsl:template name="pageHeader">
    <div class="pageHeader">
      <span class="pageHeaderLeft"><xsl:value-of select="/*/reportName"/></span>
      <span class="pageHeaderRight"><xsl:value-of select="/*/reportDateString"/></span>
    </div>
  </xsl:template>

  <xsl:template name="reportHeader">
    <xsl:param name="subtitle"/>
    <div class="reportHeader">
      <div class="logos">
        <xsl:if test="string(/*/productionLogoURL)">
          <img class="productionLogo" src="{/*/productionLogoURL}" alt=""/>
        </xsl:if>
        <xsl:if test="string(/*/folderLogoURL)">
          <img class="folderLogo" src="{/*/folderLogoURL}" alt=""/>
        </xsl:if>
        <xsl:if test="string(/*/volumeLogoURL)">
          <img class="volumeLogo" src="{/*/volumeLogoURL}" alt=""/>
        </xsl:if>
      </div>
      <h1 class="reportName"><xsl:value-of select="/*/reportName"/></h1>
      <h2 class="projectTitle"><xsl:value-of select="/*/projectTitle"/></h2>
      <xsl:if test="string($subtitle)">
        <h3 class="subtitle"><xsl:value-of select="$subtitle"/></h3>
      </xsl:if>
      <table class="headerValues">
        <tr><th>Date</th><td class="reportDate"><xsl:value-of select="/*/reportDateString"/></td></tr>
        <xsl:if test="string(/*/startDateString)">
          <tr><th>First Clip</th><td><xsl:value-of select="/*/startDateString"/></td></tr>
        </xsl:if>
        <xsl:if test="string(/*/endDateString)">
          <tr><th>Last Clip</th><td><xsl:value-of select="/*/endDateString"/></td></tr>
        </xsl:if>
        <tr><th>Created with</th><td><xsl:value-of select="/*/productName"/></td></tr>
      </table>
    </div>
  </xsl:template>

  <!-- The production's crew, when the report asks for it. -->
  <xsl:template name="productionInfo">
    <xsl:if test="/*/showProductionInfo = 'true'">
      <xsl:variable name="production" select="(//ProductionInfo[@id])[1]"/>
      <table class="productionInfo">
        <tr><th>Production</th><td><xsl:value-of select="$production/aggregatedProduction"/></td></tr>
        <tr><th>Director</th><td><xsl:value-of select="$production/aggregatedDirector"/></td></tr>
        <tr><th>Cinematographer</th><td><xsl:value-of select="$production/aggregatedCinematographer"/></td></tr>
        <tr><th>Camera Assistant</th><td><xsl:value-of select="$production/aggregatedCameraAssistant"/></td></tr>
        <tr><th>Producer</th><td><xsl:value-of select="$production/aggregatedProducer"/></td></tr>
        <tr><th>Location</th><td><xsl:value-of select="$production/aggregatedLocation"/></td></tr>
        <tr><th>DIT</th><td><xsl:value-of select="$production/digitalImageTechnician"/></td></tr>
        <tr><th>Data Wrangler</th><td><xsl:value-of select="$production/dataWrangler"/></td></tr>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template name="percentage">
    <xsl:param name="value"/>
    <xsl:if test="string($value)">
      <xsl:value-of select="format-number($value * 100, '0.0')"/>
      <xsl:text>%</xsl:text>
    </xsl:if>
  </xsl:template>

  <!-- A statistics block as a table: its rows with their icons, counts, durations, sizes and
       shares. -->
  <xsl:template match="stats" mode="table">
    <div class="statistics {@id}">
      <h3><xsl:value-of select="name"/></h3>
      <table class="stats">
        <tr><th class="name"></th><th>Count</th><th>Duration</th><th>Size</th><th>Share</th></tr>
        <xsl:for-each select="stat">
          <tr>
            <td class="name">
              <xsl:if test="string(labelIconURL)">
                <img class="label" src="{labelIconURL}" alt=""/>
                <xsl:text> </xsl:text>
              </xsl:if>
              <xsl:choose>
                <xsl:when test="string(ratingIcon)">
                  <span class="rating"><xsl:value-of select="ratingIcon" disable-output-escaping="yes"/></span>
                </xsl:when>
                <xsl:when test="string(labelString)"><xsl:value-of select="labelString"/></xsl:when>
                <xsl:otherwise><xsl:value-of select="name"/></xsl:otherwise>
              </xsl:choose>
            </td>
            <td class="count"><xsl:value-of select="count"/></td>
            <td class="duration"><xsl:value-of select="duration"/></td>
            <td class="size"><xsl:value-of select="size"/></td>
            <td class="percentage">
              <xsl:call-template name="percentage"><xsl:with-param name="value" select="percentage"/></xsl:call-template>
            </td>
          </tr>
        </xsl:for-each>
      </table>
    </div>
  </xsl:template>

  <!-- The value under a key path ("a.b.c") from the node: attribute children by name, related
       objects by their relationship name ("videoClip" is the version's clip, its owner); a key
       that a version does not have is looked up on its owner and then on the owner's user info. -->
  <xsl:template name="valueForKeyPath">
    <xsl:param name="node"/>
    <xsl:param name="path"/>
    <xsl:param name="fallback" select="true()"/>
    <xsl:variable name="head">
      <xsl:choose>
        <xsl:when test="contains($path, '.')"><xsl:value-of select="substring-before($path, '.')"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="$path"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="rest" select="substring-after($path, '.')"/>
    <xsl:variable name="key">
      <xsl:choose>
        <xsl:when test="$head = 'videoClip'">owner</xsl:when>
        <xsl:otherwise><xsl:value-of select="$head"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="found" select="$node/*[@relationship = $key] | $node/*[local-name() = $key and not(@relationship) and not(@id) and not(@ref)]"/>
    <xsl:choose>
      <xsl:when test="$found and string($rest)">
        <xsl:call-template name="valueForKeyPath">
          <xsl:with-param name="node" select="$found[1]"/>
          <xsl:with-param name="path" select="$rest"/>
          <xsl:with-param name="fallback" select="false()"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$found">
        <xsl:call-template name="cellValue">
          <xsl:with-param name="key" select="$key"/>
          <xsl:with-param name="value" select="$found[1]"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$fallback and $node/*[@relationship = 'owner']">
        <xsl:call-template name="valueForKeyPath">
          <xsl:with-param name="node" select="$node/*[@relationship = 'owner'][1]"/>
          <xsl:with-param name="path" select="$path"/>
          <xsl:with-param name="fallback" select="true()"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$fallback and $node/*[@relationship = 'userInfo']">
        <xsl:call-template name="valueForKeyPath">
          <xsl:with-param name="node" select="$node/*[@relationship = 'userInfo'][1]"/>
          <xsl:with-param name="path" select="$path"/>
          <xsl:with-param name="fallback" select="false()"/>
        </xsl:call-template>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- One value: images for the icon and thumbnail paths, the stars unescaped, text otherwise
       (lines kept). -->
  <xsl:template name="cellValue">
    <xsl:param name="key"/>
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="$key = 'ratingIcon'">
        <span class="rating"><xsl:value-of select="$value" disable-output-escaping="yes"/></span>
      </xsl:when>
      <xsl:when test="($key = 'thumbURL' or $key = 'playStatusIconPath' or $key = 'flagIconURL' or $key = 'labelIconURL') and string($value)">
        <img class="{$key}" src="{$value}" alt=""/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="lines"><xsl:with-param name="text" select="string($value)"/></xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="lines">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '&#10;')">
        <xsl:value-of select="substring-before($text, '&#10;')"/>
        <br/>
        <xsl:call-template name="lines"><xsl:with-param name="text" select="substring-after($text, '&#10;')"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="styleSheets">
    <link rel="stylesheet" type="text/css" href="sharedReportStyles.css"/>
    <link rel="stylesheet" type="text/css" href="styles.css"/>
  </xsl:template>

  <xsl:template name="reportFooter">
    <div class="reportFooter"><xsl:value-of select="/*/productName"/></div>
  </xsl:template>
</xsl:stylesheet>
