<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:import href="%_PATH-TO-SHARED-XSL_%"/>
<xsl:output method="html" encoding="UTF-8" indent="yes"/>
<xsl:template match="/">
<html><head><title>x</title></head><body>
<!-- <xsl:call-template name="pageHeader" /> -->
</body></html>
</xsl:template>
</xsl:stylesheet>
