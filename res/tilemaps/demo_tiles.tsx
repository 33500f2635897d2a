<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" name="demo" tilewidth="32" tileheight="32" spacing="2" margin="1" tilecount="32" columns="8">
 <image source="demo_tiles.png" width="272" height="136"/>
 <tile id="3">
  <properties>
   <property name="kind" value="water"/>
  </properties>
 </tile>
 <tile id="4">
  <properties>
   <property name="kind" value="water"/>
  </properties>
 </tile>
 <tile id="8">
  <properties>
   <property name="kind" value="rock"/>
  </properties>
 </tile>
 <tile id="19">
  <properties>
   <property name="kind" value="door"/>
  </properties>
 </tile>
</tileset>
